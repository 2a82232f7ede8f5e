// "Transfer Files", "Restore Files" and the "Save" of "Define Applications".
#include "Commands.h"

#include "CommandRun.h"

namespace varkel::admin {
namespace {

TransferOutcome::Next told(Prompts& prompts, const TransferOutcome& outcome) {
    for (const std::string& text : outcome.messages) prompts.tell(text);
    return outcome.next;
}

}  // namespace

TransferOutcome::Next transferCommand(const NetworkFolder& network, Prompts& prompts, const std::string& picked) {
    if (picked.empty()) return TransferOutcome::Next::Stay;
    TransferOutcome::Next next = TransferOutcome::Next::Stay;
    underCommandGuard(network, prompts, kTransferCommand,
                      [&] { next = told(prompts, transferSystemFiles(network, picked)); });
    return next;
}

TransferOutcome::Next restoreCommand(const NetworkFolder& network, Prompts& prompts, const std::string& picked) {
    if (picked.empty()) return TransferOutcome::Next::Stay;
    TransferOutcome::Next next = TransferOutcome::Next::Stay;
    underCommandGuard(network, prompts, kRestoreCommand,
                      [&] { next = told(prompts, restoreSystemFiles(network, picked)); });
    return next;
}

bool saveApplicationsCommand(const NetworkFolder& network, Prompts& prompts, const ApplicationSlots& slots,
                             int* refused) {
    // Saved, such a text would come back cut at its ":" with the rest in front of the location.
    if (const std::optional<int> slot = slotThatWouldSplit(slots)) {
        prompts.tell(kButtonTextHoldsColon);
        if (refused != nullptr) *refused = *slot;
        return false;
    }
    writeApplicationSlots(network.path(), slots);
    return true;
}

}  // namespace varkel::admin
