// One command that changes many documents at a time (Encrypt New Folder, the conversion, Transfer
// and Restore, the finishing of an interrupted one), across every console of the network folder.
//
// The command guard is the file "Command.lck" beside the lists. It names who runs which command,
// where and since when: "user,host,pid,since,token,command". It is taken, refreshed and given
// back only under the list guard, so consoles never race for it; its holder rewrites it every few
// seconds, which stamps it with the network folder's clock (a heartbeat). A command guard whose
// holder's process is gone from this host, or that no heartbeat has refreshed for a minute on the
// network folder's clock, was left by a console that was killed: the next command takes it over.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace varkel::admin {

struct CommandHolder {
    std::string user;
    std::string host;
    int32_t pid = 0;
    int64_t since = 0;  // on the network folder's clock
    std::string token;  // tells this holding from any other
    std::string command;
};

struct CommandGuardTimes {
    std::chrono::milliseconds heartbeat{10000};
    std::chrono::seconds abandoned{60};
};

class CommandGuard {
public:
    // Takes the guard for `command`. When another console holds it, nothing is taken and
    // `busy` is what that console's administrator's colleague is told (commandBusyMessage).
    static std::unique_ptr<CommandGuard> take(const std::string& networkPath, const std::string& command,
                                              std::string& busy, CommandGuardTimes times = {});
    ~CommandGuard();  // the heartbeat stops and the guard goes
    CommandGuard(const CommandGuard&) = delete;
    CommandGuard& operator=(const CommandGuard&) = delete;

    struct State;

private:
    explicit CommandGuard(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The guard's line for `holder`, and the holder a line names (nothing when it is not whole).
std::string commandGuardLine(const CommandHolder& holder);
std::optional<CommandHolder> parseCommandGuardLine(const std::string& line);

// What a console is told when another one runs a command: who, which, where and since when.
std::string commandBusyMessage(const CommandHolder& holder, int64_t now);

}  // namespace varkel::admin
