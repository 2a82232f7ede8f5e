#include "ConsoleLists.h"

#include "File.h"
#include "Library.h"
#include "LockList.h"
#include "Replacement.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WinPath.h"

#include <algorithm>

namespace varkel::admin {
using namespace shared;

void lockPickedFile(const NetworkFolder& network, const std::string& document) {
    ListGuard guard(network.path());
    // Named as the launchers name it, so that a hand lock holds whatever spelling was picked.
    appendLine(network.file(kLockedFile), platform::canonicalPath(document, network.path()).path);
}

void deleteEntries(const NetworkFolder& network, const char* listFile, const char* transient,
                   const std::vector<std::string>& selected) {
    const std::string list = network.file(listFile);
    ListGuard guard(network.path());
    if (platform::fileExists(list) && platform::fileLength(list) > 0)
        rewriteWithout(list, network.file(transient), selected, Replace::DeleteAndRename);
    if (std::string_view(listFile) == kLockedFile) dropHolders(network.path(), selected);
}

ListWatch::ListWatch(std::vector<std::string> files, int everyNth)
    : files_(std::move(files)), everyNth_(std::max(everyNth, 1)) {}

bool ListWatch::changed() {
    std::vector<std::optional<platform::FileStamp>> now;
    now.reserve(files_.size());
    for (const std::string& file : files_) now.push_back(platform::fileStamp(file));
    const bool due = looks_++ % everyNth_ == 0;  // the first look too
    const bool differs = now != last_;
    last_ = std::move(now);
    return due || differs;
}

std::vector<std::string> currentFiles(const NetworkFolder& network) { return presentLines(network.file(kFilesFile)); }

// Read without the guard, as the lists always were: the holder record is replaced in one
// rename, so a reader sees it whole.
std::vector<LockView> lockedFiles(const NetworkFolder& network) {
    const std::vector<std::string> entries = presentLines(network.file(kLockedFile));
    if (entries.empty()) return {};
    const int64_t now = networkFolderClock(network.path())
                            .value_or(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
    return describeLocks(entries, readHolders(network.path()), now);
}

std::optional<std::string> liveLocksQuestion(const NetworkFolder& network,
                                             const std::optional<std::vector<std::string>>& entries) {
    std::string live;
    int count = 0;
    const std::optional<EntrySet> asked =
        entries ? std::optional<EntrySet>(EntrySet(Case::Exact, *entries)) : std::nullopt;
    // Lists that cannot be read cannot tell a live lock from a stale one: that is asked too.
    const std::optional<std::vector<LockView>> locks = ifReadable([&] { return lockedFiles(network); });
    if (!locks)
        return "The lock list or its holders cannot be read, so whether a launcher still holds one of its documents "
               "cannot be told.  Unlocking lets a second user open such a document and one user's changes will be "
               "lost.  Unlock anyway?";
    for (const LockView& lock : *locks) {
        if (!lock.holder || lock.stale) continue;
        if (asked && !asked->contains(lock.document)) continue;
        live += "\r\n" + lock.text;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return std::string(count == 1 ? "This document is" : "These documents are") +
           " open in a launcher that is still running:" + live + "\r\n\r\nUnlocking " + (count == 1 ? "it" : "them") +
           " lets a second user open " + (count == 1 ? "it" : "them") +
           " and one user's changes will be lost.  Unlock anyway?";
}

void lockAll(const NetworkFolder& network) {
    ListGuard guard(network.path());
    if (FilePresent(network.file(kFilesFile))) platform::copyFile(network.file(kFilesFile), network.file(kLockedFile));
}

void unlockAll(const NetworkFolder& network) {
    ListGuard guard(network.path());
    // A new empty list takes the place of whatever stands there, so that Unlock All also
    // repairs a list that cannot be read (a link, a pipe, a file far too large). It keeps the
    // old list's mode and group where that was a file, so that every account can still write it.
    const std::string list = network.file(kLockedFile);
    const std::string scratch = network.file(kLockedTransient);
    writeLines(scratch, {});
    try {
        platform::copyAttributes(list, scratch);
    } catch (const platform::VbError&) {}
    platform::replaceFile(scratch, list);
    dropAllHolders(network.path());
}

size_t documentsUnderOtherKey(const NetworkFolder& network, const std::string& key) {
    const std::string current = network.keyInForce();
    if (current.empty() || current == key) return 0;
    return currentFiles(network).size();
}

std::string keyChangeQuestion(size_t registered) {
    const bool one = registered == 1;
    return std::to_string(registered) + " encrypted document" + (one ? "" : "s") + " in Current Files " +
           (one ? "is" : "are") + " encrypted under the current key and cannot be opened under the new key until " +
           (one ? "it is" : "they are") +
           " converted with \"Convert Encrypted Files to New Key...\".  Are you sure you want to set the new key?";
}

void setKey(const NetworkFolder& network, Library& library, const std::string& key) {
    replaceListFile(network.file(kKeyFile), {key});
    LibraryKey(library).setUp(key);
}

}  // namespace varkel::admin
