// The commands of Locked Files and Current Files.
#include "Commands.h"

#include "ConsoleLists.h"
#include "SystemFileNames.h"

namespace varkel::admin {
namespace {

const char* const kNothingToDelete =
    "No Files are selected.  Please select the files you wish to delete and try again.";
const char* const kNothingToUnlock =
    "No Files are selected.  Please select the files you wish to unlock and try again.";

// Asks before locks that a running launcher holds are removed; true to go ahead.
bool unlockConfirmed(const NetworkFolder& network, Prompts& prompts,
                     const std::optional<std::vector<std::string>>& entries) {
    // With no question, as liveLocksQuestion reports when it finds no lock held by a running
    // launcher, the unlock goes ahead unasked. Otherwise a No answer, the default, cancels it.
    const std::optional<std::string> question = liveLocksQuestion(network, entries);
    return !question || prompts.ask(*question, kUnlockConfirmTitle, Prompts::Default::No);
}

}  // namespace

void addLockCommand(const NetworkFolder& network, const std::string& picked) {
    // An empty pick locks nothing.
    if (!picked.empty()) lockPickedFile(network, picked);
}

// Returns true only when entries were deleted, and false for an empty selection or a declined
// question.
bool deleteLocksCommand(const NetworkFolder& network, Prompts& prompts, const std::vector<std::string>& selected) {
    if (selected.empty()) {
        prompts.tell(kNothingToUnlock);
        return false;
    }
    if (!unlockConfirmed(network, prompts, selected)) return false;
    deleteEntries(network, shared::kLockedFile, shared::kLockedTransient, selected);
    return true;
}

bool deleteFilesCommand(const NetworkFolder& network, Prompts& prompts, const std::vector<std::string>& selected) {
    if (selected.empty()) {
        prompts.tell(kNothingToDelete);
        return false;
    }
    // Unlike Delete Locks, removing Current Files entries asks no question first.
    deleteEntries(network, shared::kFilesFile, shared::kFilesTransient, selected);
    return true;
}

void lockAllCommand(const NetworkFolder& network) { lockAll(network); }

void unlockAllCommand(const NetworkFolder& network, Prompts& prompts) {
    // No selection is passed, since every lock is to go. When the question is declined, unlockAll
    // is not called and nothing changes.
    if (unlockConfirmed(network, prompts, std::nullopt)) unlockAll(network);
}

}  // namespace varkel::admin
