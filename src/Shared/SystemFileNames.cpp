/*
 * Classifies a bare file name as one of the system's own files and gives its role. The name is
 * first checked against a fixed table without regard to case, then against the scratch and journal
 * suffixes, then as a dotted extension of the list guard's name. The first match decides the role,
 * and isSystemFileName only asks whether a role was found.
 */
#include "SystemFileNames.h"

#include "CodePage.h"
#include "LockList.h"

#include <algorithm>
#include <iterator>

namespace varkel::shared {
namespace {

using platform::equalsIgnoreCase;

// Pairs a fixed file name with the role text that systemFileRole returns for it.
struct Named {
    std::string_view name;
    std::string_view role;
};

constexpr std::string_view kKeyFiles = "a key file of the library";
constexpr std::string_view kScratch = "a scratch file of the system";

// Files whose whole name is fixed.
constexpr Named kFixedNames[] = {
    // lists and their transient copies
    {kNetworkFile, "the file that names the network folder"},
    {kKeyListFile, "the list of keys"},
    {kKeyFile, "the current key"},
    {kFilesFile, "the list of encrypted documents"},
    {kLockedFile, "the list of documents in use"},
    {kAppsFile, "the list of applications"},
    {kFilesTransient, "a copy of the list of encrypted documents"},
    {kLockedTransient, "a copy of the list of documents in use"},
    {kUnlockTransient, "a copy of the list of documents in use"},
    {kListGuardFile, "the guard of the shared lists"},
    {kHoldersFile, "the record of who holds each document in use"},
    {kCommandGuardFile, "the guard of the console's commands"},
    {kSealsFile, "the list of document seals"},
    // the console's scratch files and the journals' own scratch copies
    {"files.tmp", kScratch},
    {"dec.tmp", kScratch},
    {"tmp.enc", kScratch},
    {"Convert.tmp", kScratch},
    {"Encrypt.tmp", kScratch},
    // the library's decrypted-file list and its scratch files
    {"Vrkdec.dat", "the library's list of decrypted files"},
    {"vrktemp.bin", kScratch},
    {"expand.dat", kScratch},
    {"conv.enc", kScratch},
    {"turnabot.dat", kScratch},
    // the key set-up: k1 to k6 and the wheel state files
    {"k1.tcr", kKeyFiles},
    {"k1.trs", kKeyFiles},
    {"k1.bcr", kKeyFiles},
    {"k1.brs", kKeyFiles},
    {"k1.txt", kKeyFiles},
    {"k1.bin", kKeyFiles},
    {"k2.txt", kKeyFiles},
    {"k2.bin", kKeyFiles},
    {"k3.txt", kKeyFiles},
    {"k3.bin", kKeyFiles},
    {"k4.txt", kKeyFiles},
    {"k4.bin", kKeyFiles},
    {"k5.txt", kKeyFiles},
    {"k5.bin", kKeyFiles},
    {"k6.dat", kKeyFiles}};

// True only when the suffix is a proper tail: a name that is the suffix alone, such as ".jnl",
// does not count.
bool endsWith(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && equalsIgnoreCase(name.substr(name.size() - suffix.size()), suffix);
}

// Ties the guard's name in the table to the one ListGuard uses, so the build fails if the two
// drift apart.
static_assert(std::string_view(ListGuard::kFileName) == kListGuardFile);

}  // namespace

bool isSystemFileName(std::string_view name) { return systemFileRole(name).has_value(); }

std::optional<std::string_view> systemFileRole(std::string_view name) {
    const auto fixed = std::find_if(std::begin(kFixedNames), std::end(kFixedNames),
                                    [&](const Named& n) { return equalsIgnoreCase(n.name, name); });
    if (fixed != std::end(kFixedNames)) return fixed->role;
    // Suffixes are tried only after the table misses, so a fixed name keeps its own role even when
    // it also ends in a suffix.
    if (endsWith(name, kScratchSuffix)) return kScratch;
    if (endsWith(name, kJournalSuffix)) return "the record of an interrupted command";
    // Beside the guard: the breakers' guard, and the probes that read the folder's clock.
    const std::string_view aside = std::string_view(kListGuardFile);
    // At least one character must follow the dot, so "Locked.lck.x" matches while "Locked.lck."
    // does not.
    if (name.size() > aside.size() + 1 && equalsIgnoreCase(name.substr(0, aside.size()), aside) &&
        name[aside.size()] == '.')
        return "the guard of the shared lists";
    return std::nullopt;
}

}  // namespace varkel::shared
