/*
 * Implements the command guard file that lets only one many-document command run across the
 * consoles of a network folder. take() reads the existing file under shared::ListGuard and judges
 * whether its holder is abandoned. If so, take() writes a new line carrying a random token. The
 * constructor then starts a heartbeat thread that rewrites the file only while its content is
 * still this console's line. The destructor stops that thread and deletes the file, again only if
 * the line is still its own. Every read, compare and write happens under the list guard.
 */
#include "CommandGuard.h"

#include "File.h"
#include "LockList.h"
#include "Process.h"
#include "SecureRandom.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WinPath.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace varkel::admin {
namespace {

std::string randomToken() {
    // Eight random bytes give sixteen lowercase hex characters; a byte 0xA3 adds "a3".
    uint8_t bytes[8];
    platform::secureRandomBytes(bytes, sizeof(bytes));
    static const char* const kHex = "0123456789abcdef";
    std::string token;
    for (const uint8_t b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

// When the file was last written, in seconds on the clock of the file system that holds it.
std::optional<int64_t> writtenAt(const std::string& file) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(platform::hostPath(file), ec);
    if (ec) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch())
        .count();
}

std::optional<std::string> readGuard(const std::string& file) {
    try {
        if (!platform::fileExists(file)) return std::nullopt;
        platform::File in(file, platform::OpenMode::Input);
        in.forgetCachedContent();
        std::string text(1024, '\0');
        // At most 1024 bytes are read and the string shrinks to the count read; a longer file is
        // cut, and then its comparison or parse fails.
        text.resize(in.readAt(0, text.data(), text.size()));
        return text;
    } catch (const platform::VbError&) {
        return std::nullopt;
    }
}

// Written anew by one rename, so that a reader sees the old holder or the new one.
void writeGuard(const std::string& file, const std::string& line) {
    const std::string scratch = file + platform::kScratchSuffix;
    {
        platform::File out(scratch, platform::OpenMode::Output);
        out.writeAt(0, line);
        // Synced before the rename, so the file that replaces the guard already holds the whole
        // line.
        out.sync();
        out.close();
    }
    platform::replaceFile(scratch, file);
}

bool abandoned(const CommandHolder& holder, const std::string& file, int64_t now, const CommandGuardTimes& times) {
    // Another process on this host is judged by whether it is alive. A holder on another host, or
    // this same process, is judged by the age of the last heartbeat. For example, with a 60 s
    // limit, a file written at 1000 is abandoned at now 1061. A file whose time cannot be read is
    // never judged abandoned.
    if (holder.host == platform::hostName() && holder.pid != platform::currentProcessId())
        return !platform::processAlive(holder.pid);
    const std::optional<int64_t> beat = writtenAt(file);
    return beat && now - *beat > times.abandoned.count();
}

}  // namespace

std::string commandGuardLine(const CommandHolder& holder) {
    return holder.user + "," + holder.host + "," + std::to_string(holder.pid) + "," + std::to_string(holder.since) +
           "," + holder.token + "," + holder.command + "\r\n";
}

std::optional<CommandHolder> parseCommandGuardLine(const std::string& line) {
    const size_t end = line.find("\r\n");
    // A line cut short lacks the CRLF, and is then taken as unreadable.
    if (end == std::string::npos) return std::nullopt;
    std::vector<std::string> fields;
    std::istringstream in(line.substr(0, end));
    // Only the first five commas split fields; the rest of the line, commas included, is the
    // command.
    for (std::string field; fields.size() < 5 && std::getline(in, field, ',');) fields.push_back(field);
    std::string command;
    std::getline(in, command);
    if (fields.size() != 5 || command.empty()) return std::nullopt;
    CommandHolder holder{fields[0], fields[1], 0, 0, fields[4], command};
    try {
        // stoi and stoll throw on text that is not a number, and such a line is treated as
        // unreadable.
        holder.pid = std::stoi(fields[2]);
        holder.since = std::stoll(fields[3]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return holder;
}

std::string commandBusyMessage(const CommandHolder& holder, int64_t now) {
    // Clamped at zero when `since` is ahead of `now`; 150 seconds shows as 2 minutes.
    const int64_t minutes = std::max<int64_t>(0, now - holder.since) / 60;
    return holder.user + " on " + holder.host + " is running \"" + holder.command + "\" in the network folder (for " +
           std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
           ").  Only one such command can run at a time: please try again when it has finished.";
}

struct CommandGuard::State {
    std::string file;
    std::string networkPath;
    std::string line;
    CommandGuardTimes times;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread heartbeat;

    void beat() {
        std::unique_lock lock(mutex);
        // The predicate form returns false only on a timeout while not stopping. Unlocking around
        // refresh lets the destructor set `stopping` without waiting for the share.
        while (!wake.wait_for(lock, times.heartbeat, [this] { return stopping; })) {
            lock.unlock();
            refresh();
            lock.lock();
        }
    }
    // Rewritten while it is still this console's: the file's stamp is the heartbeat.
    void refresh() {
        try {
            const shared::ListGuard guard(networkPath);
            // If another console took the guard over, this one stops refreshing it instead of
            // overwriting that console's line.
            if (readGuard(file) == line) writeGuard(file, line);
        } catch (const platform::VbError&) {
            // A missed beat; the next one comes soon, and a minute of them is needed to lose the guard.
        }
    }
};

CommandGuard::CommandGuard(std::unique_ptr<State> state) : state_(std::move(state)) {
    // The thread holds a raw pointer to State; state_ keeps it alive until the destructor joins
    // the thread.
    state_->heartbeat = std::thread([s = state_.get()] { s->beat(); });
}

std::unique_ptr<CommandGuard> CommandGuard::take(const std::string& networkPath, const std::string& command,
                                                 std::string& busy, CommandGuardTimes times) {
    busy.clear();
    auto state = std::make_unique<State>();
    state->file = networkPath + shared::kCommandGuardFile;
    state->networkPath = networkPath;
    state->times = times;
    // Held across the read, the judgment and the write, so no two consoles can both judge the
    // guard free and take it.
    const shared::ListGuard guard(networkPath);
    const int64_t now = guard.shareNow();
    if (const std::optional<std::string> held = readGuard(state->file)) {
        const std::optional<CommandHolder> holder = parseCommandGuardLine(*held);
        // A line that cannot be read is taken for abandoned once it has stood a minute.
        const CommandHolder judged =
            holder.value_or(CommandHolder{"someone", "another machine", 0, now, "", "a command"});
        if (!abandoned(judged, state->file, now, times)) {
            busy = commandBusyMessage(judged, now);
            return nullptr;
        }
    }
    state->line = commandGuardLine(
        {platform::userName(), platform::hostName(), platform::currentProcessId(), now, randomToken(), command});
    writeGuard(state->file, state->line);
    return std::unique_ptr<CommandGuard>(new CommandGuard(std::move(state)));
}

CommandGuard::~CommandGuard() {
    {
        const std::lock_guard lock(state_->mutex);
        // Set under the mutex before notify so the thread cannot miss it. The join comes before
        // the delete so no heartbeat rewrites the file afterwards.
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->heartbeat.join();
    try {
        const shared::ListGuard guard(state_->networkPath);
        // Deleted only while it still holds this console's line, so a guard another console has
        // taken over stays.
        if (readGuard(state_->file) == state_->line) platform::deleteFile(state_->file);
    } catch (const platform::VbError&) {
        // Left behind, it goes stale and the next command takes it over.
    }
}

}  // namespace varkel::admin
