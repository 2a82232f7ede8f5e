// The console's work on the lists of the network folder, for the main window's commands:
// the lock list (Add..., Delete, Lock All, Unlock All), the current-files list (Delete) and
// the current key (Set Key and its rule). Launchers change the lists at any time, so every
// change is made under the list guard.
#pragma once

#include "File.h"
#include "LockHolders.h"
#include "NetworkFolder.h"
#include "VbError.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace varkel::shared {
class Library;
}

namespace varkel::admin {

using shared::NetworkFolder;

// Appends the picked document to the lock list under its canonical name.
void lockPickedFile(const NetworkFolder& network, const std::string& document);

// Removes every line that is exactly one of `selected` from the list file, through its
// transient file. A list file that has gone (or emptied) since the last refresh holds nothing
// to remove.
void deleteEntries(const NetworkFolder& network, const char* listFile, const char* transient,
                   const std::vector<std::string>& selected);

// Whether the list files a refresh shows changed since it last looked: by their stamps (which
// file, its length, its times), and in any case every `everyNth` look, since a share may keep
// times too coarse to tell two changes of one second apart. A list that did not change is not
// read again, so an idle console costs next to nothing however long its lists.
class ListWatch {
public:
    explicit ListWatch(std::vector<std::string> files, int everyNth = 6);
    // True on the first look, when a stamp differs from the last look's, and every Nth look.
    bool changed();

private:
    std::vector<std::string> files_;
    int everyNth_;
    int looks_ = 0;
    std::vector<std::optional<platform::FileStamp>> last_;
};

// The current-files list as the console shows it; an absent (or empty, now deleted) list gives no entry.
std::vector<std::string> currentFiles(const NetworkFolder& network);
// The lock list as the Locked Files list shows it: each entry with its holder and age, judged on
// the network folder's clock. An absent (or empty, now deleted) list gives no entry.
std::vector<shared::LockView> lockedFiles(const NetworkFolder& network);

// What `read` gives, or nothing when a list it reads cannot be read now (a pipe, a folder, a
// file far too large: the start-up names such a list, and Unlock All replaces Locked.dat).
template <typename Read>
auto ifReadable(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const platform::VbError&) {
        return std::nullopt;
    }
}
// The question to ask before the locks among `entries` (all locks, when not given) are
// removed while their holders are alive; nothing when no such lock is among them.
std::optional<std::string> liveLocksQuestion(const NetworkFolder& network,
                                             const std::optional<std::vector<std::string>>& entries);
inline constexpr const char* kUnlockConfirmTitle = "Unlock Confirm";

// Every registered document counts as in use. Without registered documents there is nothing
// to lock, and the locks users hold stay.
void lockAll(const NetworkFolder& network);
// No document counts as in use, and no holder is left on record.
void unlockAll(const NetworkFolder& network);

// How many registered documents stay encrypted under the key in force when `key` is set: 0
// when no key is in force or it is `key` itself.
size_t documentsUnderOtherKey(const NetworkFolder& network, const std::string& key);
std::string keyChangeQuestion(size_t registered);
// Stores `key` in key.dat and sets the library up with it.
void setKey(const NetworkFolder& network, shared::Library& library, const std::string& key);

}  // namespace varkel::admin
