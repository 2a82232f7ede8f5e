/*
 * Keeps the holder record beside the lock list in the network folder: one line per lock, naming
 * the document, user, host, process id, start time and last beat. Each change reads the whole
 * record, edits it in memory and writes it back through a scratch file that replaces the record; a
 * change that leaves no holders deletes the file. Because every change is read-modify-write,
 * LockList.cpp makes these changes while it holds the list guard. describeLocks turns lock-list
 * entries and records into display lines.
 */
#include "LockHolders.h"

#include "File.h"
#include "Process.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>

namespace varkel::shared {
using namespace varkel::platform;

namespace {

// The name is appended as it stands, so `networkPath` must end in a separator.
std::string recordFile(const std::string& networkPath) { return networkPath + kHoldersFile; }

// True only when the whole text is one number: "", "12x" and a value out of range all fail.
template <typename Number>
bool number(std::string_view text, Number& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// A record line: the document quoted as it is (commas and quotes included), then five fields
// that hold no comma, which are therefore taken from the line's end.
std::optional<LockHolder> parse(std::string_view line) {
    std::array<std::string_view, 5> fields;
    std::string_view rest = line;
    // Fields are peeled off from the right. For example, `"a,b.doc",ann,pc1,42,100,160` gives beat
    // 160, began 100, pid 42, host pc1 and user ann, leaving `"a,b.doc"` as the document.
    for (size_t i = fields.size(); i-- > 0;) {
        const size_t comma = rest.rfind(',');
        if (comma == std::string_view::npos) return std::nullopt;
        fields[i] = rest.substr(comma + 1);
        rest = rest.substr(0, comma);
    }
    // A line that fails here or in number is skipped by readHolders, and the next write drops it
    // from the file.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
    LockHolder h;
    h.document = std::string(rest.substr(1, rest.size() - 2));
    h.user = std::string(fields[0]);
    h.host = std::string(fields[1]);
    if (!number(fields[2], h.pid) || !number(fields[3], h.began) || !number(fields[4], h.beat)) return std::nullopt;
    return h;
}

// This is parse's inverse only while user and host hold no comma, which addHolders ensures through
// field.
std::string format(const LockHolder& h) {
    return "\"" + h.document + "\"," + h.user + "," + h.host + "," + std::to_string(h.pid) + "," +
           std::to_string(h.began) + "," + std::to_string(h.beat);
}

// Replaces the record whole, so that a reader never sees part of it.
void writeHolders(const std::string& networkPath, const std::vector<LockHolder>& holders) {
    const std::string file = recordFile(networkPath);
    if (holders.empty()) {
        if (fileExists(file)) deleteFile(file);
        return;
    }
    std::vector<std::string> lines;
    for (const LockHolder& h : holders) lines.push_back(format(h));
    const std::string scratch = file + kScratchSuffix;
    writeLines(scratch, lines);
    replaceFile(scratch, file);
}

// Names without commas, so that the record's fields stay apart.
std::string field(std::string text) {
    std::replace(text.begin(), text.end(), ',', ' ');
    return text;
}

std::string age(int64_t seconds) {
    if (seconds < 60) return "under a minute";
    return std::to_string(seconds / 60) + " min";
}

}  // namespace

std::vector<LockHolder> readHolders(const std::string& networkPath) {
    const std::string file = recordFile(networkPath);
    std::vector<LockHolder> holders;
    if (!fileExists(file)) return holders;
    // Lines keep their file order, which the later lookups rely on to find a document's latest
    // record.
    for (const std::string& line : readLines(file))
        if (auto h = parse(line)) holders.push_back(std::move(*h));
    return holders;
}

void addHolders(const std::string& networkPath, const std::vector<std::string>& documents, int64_t now) {
    std::vector<LockHolder> holders = readHolders(networkPath);
    // Records of locks that are no longer listed (removed by hand, or by a recovery that could
    // not reach the record) go, so that the record does not grow.
    const std::string locked = networkPath + kLockedFile;
    // The match is exact, so a record whose letter case differs from its lock line is pruned.
    const EntrySet listed(Case::Exact, fileExists(locked) ? readLines(locked) : std::vector<std::string>{});
    std::erase_if(holders, [&](const LockHolder& h) { return !listed.contains(h.document); });
    for (const std::string& document : documents)
        holders.push_back({document, field(userName()), field(hostName()), currentProcessId(), now, now});
    writeHolders(networkPath, holders);
}

void dropHolders(const std::string& networkPath, const std::vector<std::string>& documents) {
    std::vector<LockHolder> holders = readHolders(networkPath);
    const EntrySet dropped(Case::Exact, documents);
    const auto removed = std::remove_if(holders.begin(), holders.end(),
                                        [&](const LockHolder& h) { return dropped.contains(h.document); });
    // When nothing matches, the file is not rewritten.
    if (removed == holders.end()) return;
    holders.erase(removed, holders.end());
    writeHolders(networkPath, holders);
}

void dropAllHolders(const std::string& networkPath) { writeHolders(networkPath, {}); }

bool beat(const std::string& networkPath, const std::string& document, int64_t now) {
    std::vector<LockHolder> holders = readHolders(networkPath);
    bool found = false;
    for (LockHolder& h : holders) {
        // Stored hosts went through field, so this host is compared the same way.
        if (h.document != document || h.host != field(hostName()) || h.pid != currentProcessId()) continue;
        h.beat = now;
        found = true;
    }
    // With no record of this process for the document, the beat is lost and nothing is written.
    if (found) writeHolders(networkPath, holders);
    return found;
}

std::vector<LockView> describeLocks(const std::vector<std::string>& entries, const std::vector<LockHolder>& holders,
                                    int64_t now, HolderTimes times) {
    // The latest record of each document counts.
    std::unordered_map<std::string_view, const LockHolder*> latest;
    // Later records overwrite earlier ones in the map.
    for (const LockHolder& h : holders) latest[h.document] = &h;
    std::vector<LockView> views;
    for (const std::string& entry : entries) {
        LockView view{entry, std::nullopt, false, entry + " \x97 holder unknown"};
        if (const auto found = latest.find(entry); found != latest.end()) {
            const LockHolder& h = *found->second;
            // A holder's process can be checked only on this host; any other holder is judged by
            // its beat alone. With a stale time of 10 s, a beat at 100 and now at 115, the gap of
            // 15 marks the lock stale.
            const bool gone = h.host == field(hostName()) && !processAlive(h.pid);
            view.stale = gone || now - h.beat > times.stale.count();
            view.holder = h;
            // The age is clamped at 0 when the clock is behind `began`; a gap of 150 s shows as "2
            // min".
            view.text = entry + " \x97 " + h.user + " on " + h.host + ", " + age(std::max<int64_t>(0, now - h.began)) +
                        (view.stale ? ", stale" : "");
        }
        views.push_back(std::move(view));
    }
    return views;
}

}  // namespace varkel::shared
