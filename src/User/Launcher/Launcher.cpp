/*
 * Reads what the launcher needs at start-up: the application slots, the current key and the OS
 * family, and builds its messages for a network folder that is not ready. readNetworkFolderFiles
 * checks that the folder is reachable, then reads the list and the key. A missing or empty file
 * becomes one paragraph of a single NotReady explanation, and any other failure is raised.
 */
#include "Launcher.h"

#include "ApplicationList.h"
#include "File.h"
#include "Process.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WinPath.h"

#include <optional>
#include <string>
#include <vector>

namespace varkel::user {
using namespace varkel::platform;

Applications readApplications(const std::string& networkPath) {
    const std::string list = networkPath + shared::kApplicationListFile;
    const std::vector<std::string> lines = shared::readLines(list);
    // Raised with the list's name so that readNetworkFolderFiles takes it as a file not written
    // yet.
    if (lines.empty()) raise(kInputPastEnd, list);
    Applications apps;
    // k starts at 1 so that lines[k - 1] fills slot k; with 20 lines, slots 1 to 14 are filled and
    // the other six lines are passed over.
    for (size_t k = 1; k <= lines.size() && k <= kSlotCount; ++k) {
        auto split = shared::splitApplicationLine(lines[k - 1]);
        // A line the split rejects leaves its slot empty rather than ending the read.
        if (!split) continue;
        apps[k] = Application{std::move(split->buttonText), std::move(split->location)};
    }
    return apps;
}

namespace {

const char* const kCannotExecute =
    "The Application cannot execute.  Please consult with the System Administrator about this problem.";

std::string unreachable(const std::string& networkPath) {
    return "The launcher cannot reach the network folder " + networkPath +
           " from this desktop.  The shared folder must be mounted here and mapped as the drive that network.dat "
           "names (in /etc/varkel/drives, or ~/.config/varkel/drives); the System Administrator sets this up.";
}

std::string noApplications(const std::string& networkPath) {
    return "No applications have been defined for the network folder " + networkPath +
           " yet, so the launcher has no button to offer.  The System Administrator defines them in the console "
           "with \"Define Applications...\" and saves them.";
}

std::string noKey(const std::string& networkPath) {
    return "No key has been set for the network folder " + networkPath +
           " yet, so no document can be opened.  The System Administrator generates keys in the console with "
           "\"Generate Keys...\" and makes one of them the current key with \"Set Key\".";
}

// A file that is missing or empty is one the administrator has not written yet.
bool notWrittenYet(const VbError& error) { return error.number() == kFileNotFound || error.number() == kInputPastEnd; }

bool anyApplication(const Applications& apps) {
    for (const auto& app : apps)
        if (app) return true;
    return false;
}

}  // namespace

NetworkFolderFiles readNetworkFolderFiles(const std::string& networkPath) {
    NetworkFolderFiles files;
    std::optional<VbError> first;
    std::vector<std::string> missing;
    // Only the first missing or empty file is kept for NotReady; any other error leaves the whole
    // read at once.
    const auto note = [&](const VbError& error) {
        if (!notWrittenYet(error)) throw error;
        if (!first) first = error;
    };
    bool reachable = false;
    // A folder check that raises counts as unreachable, as a drive that is not mapped does, rather
    // than failing the start.
    try {
        reachable = folderExists(networkPath);
    } catch (const VbError&) {  // a drive that is not mapped
    }
    // An unreachable folder is reported on its own, and nothing inside it is read.
    if (!reachable) {
        files.notReady = NotReady{kPathNotFound, networkPath, unreachable(networkPath)};
        return files;
    }
    try {
        files.apps = readApplications(networkPath);
        // A list that was read but defines no slot gets the same message as a missing one.
        if (!anyApplication(files.apps)) missing.push_back(noApplications(networkPath));
    } catch (const VbError& error) {
        note(error);
        missing.push_back(noApplications(networkPath));
    }
    try {
        files.key = readCurrentKey(networkPath);
        if (files.key.empty()) missing.push_back(noKey(networkPath));
    } catch (const VbError& error) {
        note(error);
        missing.push_back(noKey(networkPath));
    }
    // With everything present, notReady stays unset.
    if (missing.empty()) return files;
    NotReady notReady;
    // When the files exist but define nothing, error stays 0 and detail stays empty.
    if (first) {
        notReady.error = first->number();
        notReady.detail = first->detail();
    }
    // Each message ends in a blank line; with no applications and no key, the explanation holds
    // both paragraphs, then the closing sentence.
    for (const std::string& part : missing) notReady.explanation += part + "\n\n";
    notReady.explanation += "Start the launcher again once this is done.";
    files.notReady = std::move(notReady);
    return files;
}

std::string noNetworkFolderMessage() {
    return std::string(kCannotExecute) + "\n\nThis launcher does not know the network folder: its working folder " +
           currentFolder() +
           " holds no network.dat naming it.  The System Administrator names the network folder (for example N:\\) "
           "in /etc/varkel/network.dat, which a launcher started from the desktop menu takes at its next start, or "
           "in network.dat in the launcher's working folder.";
}

std::string osFamily() {
    OsVersionInfo info;
    info.size = 148;
    // A failed call, like a platform id that is not matched below, gives the empty family.
    if (!getVersionEx(info)) return {};
    switch (info.platformId) {
        case kPlatformWin32s:
            return "Win32";
        case kPlatformWindows:
            return "Win9x";
        case kPlatformNt:
            return "WinNT";
        default:
            return {};
    }
}

std::string readCurrentKey(const std::string& networkPath) {
    return shared::readFirstEntry(networkPath + shared::kKeyFile);
}

std::string documentPath(const std::string& folder, const std::string& name) { return joinPath(folder, name); }

}  // namespace varkel::user
