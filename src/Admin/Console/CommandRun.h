// How the console's many-document commands run: holding the command guard of the network folder
// (one such command at a time across all consoles), and ending with the system's own message when
// the share or a disk fails them part-way, never with a run-time error that ends the console.
#pragma once

#include "CommandGuard.h"
#include "NetworkFolder.h"
#include "Prompts.h"
#include "VbError.h"

#include <string>

namespace varkel::admin {

// Runs `body` holding the command guard; when another console holds it, says who does and runs
// nothing. False when it did not run.
template <class Body>
bool underCommandGuard(const shared::NetworkFolder& network, shared::Prompts& prompts, const std::string& command,
                       Body&& body) {
    std::string busy;
    const auto guard = CommandGuard::take(network.path(), command, busy);
    if (!guard) {
        prompts.tell(busy);
        return false;
    }
    body();
    return true;
}

// The message for a command that stopped on a failure of the share or a disk.
std::string stoppedMessage(const std::string& command, const platform::VbError& error, const std::string& then);

}  // namespace varkel::admin
