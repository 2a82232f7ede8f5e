#include "LockList.h"

#include "File.h"
#include "LockHolders.h"
#include "Process.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WinPath.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace varkel::shared {
using namespace varkel::platform;
using Clock = std::chrono::system_clock;

namespace {

int64_t secondsOf(Clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

// When the file was last written, on the clock of the file system that holds it.
std::optional<Clock::time_point> writtenAt(const std::string& file) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(hostPath(file), ec);
    if (ec) return std::nullopt;
    return std::chrono::time_point_cast<Clock::duration>(std::chrono::file_clock::to_sys(written));
}

}  // namespace

// The network folder's clock now: the stamp that a file written there this moment receives.
static std::optional<Clock::time_point> shareClockNow(const std::string& guardFile) {
    const std::string probe = guardFile + "." + hostName() + "." + std::to_string(currentProcessId()) + ".now";
    try {
        File f(probe, OpenMode::Output);
        f.writeAt(0, "now");
        f.close();
        const std::optional<Clock::time_point> now = writtenAt(probe);
        deleteFile(probe);
        return now;
    } catch (const VbError&) {
        return std::nullopt;
    }
}

std::optional<int64_t> networkFolderClock(const std::string& networkPath) {
    const std::optional<Clock::time_point> now = shareClockNow(networkPath + ListGuard::kFileName);
    if (!now) return std::nullopt;
    return secondsOf(*now);
}

namespace {

// How long the guard has stood, on the network folder's clock: measured anew every half
// second (or when the guard changes), and carried forward by this machine's steady clock in
// between, which measures elapsed time whatever its wall clock says.
class GuardAge {
public:
    explicit GuardAge(std::string file) : file_(std::move(file)) {}
    std::chrono::seconds of(const std::string& held) {
        const auto now = std::chrono::steady_clock::now();
        if (held != held_ || now - measuredAt_ > std::chrono::milliseconds(500)) {
            held_ = held;
            measuredAt_ = now;
            const auto written = writtenAt(file_);
            const auto shareNow = written ? shareClockNow(file_) : std::nullopt;
            // A stamp that cannot be read gives no age: such a guard is never taken for abandoned.
            age_ = written && shareNow ? *shareNow - *written : Clock::duration::zero();
        }
        return std::chrono::duration_cast<std::chrono::seconds>(age_ + (now - measuredAt_));
    }

private:
    std::string file_;
    std::string held_;
    std::chrono::steady_clock::time_point measuredAt_;
    Clock::duration age_{};
};

// Whether the guard seen is abandoned, by every sign this client has of its holder.
bool abandoned(const GuardSight& sight, GuardAge& age, bool locksReachHere, const GuardTimes& times) {
    return guardIsAbandoned(
        sight.content, {sight.lockHeld, locksReachHere}, [&] { return age.of(sight.content); }, times);
}

// The folder that holds a guard file, as the network path it is in.
std::string folderOf(const std::string& file) { return file.substr(0, file.find_last_of("\\/") + 1); }

// A random word that tells this taking of a guard from every other.
std::string freshToken() {
    std::random_device device;
    std::ostringstream token;
    token << std::hex << device() << device();
    return token.str();
}

// Takes the guard file when it is free: made, locked, and the owner line written (the lock
// before the line, so that a complete line with "smb-lock" always had its lock). Nothing
// when another holds it.
std::optional<HeldGuardFile> takeGuardFile(const std::string& file, bool locksReachHere, std::string& content) {
    std::optional<HeldGuardFile> held = HeldGuardFile::create(file);
    if (!held) return std::nullopt;
    const bool locked = held->lock();
    content = guardOwnerLine(hostName(), currentProcessId(), Clock::now(), freshToken(), locked && locksReachHere);
    try {
        held->write(content);
    } catch (const VbError&) {
        try {
            retireGuard(file);  // made by this process a moment ago: no one else's
        } catch (const VbError&) {}
        throw;
    }
    return held;
}

// The breakers' own guard, judged abandoned by the same rules: removed when it still is the
// one seen.
void breakAbandonedBreaker(const std::string& breaker, const GuardTimes& times) {
    const GuardSight sight = lookAtGuard(breaker);
    if (sight.kind != GuardSight::Seen) return;
    GuardAge age(breaker);
    if (!abandoned(sight, age, locksReachEveryClient(folderOf(breaker)), times)) return;
    const GuardSight again = lookAtGuard(breaker);
    if (again.kind == GuardSight::Seen && again.content == sight.content && !again.lockHeld) retireGuard(breaker);
}

}  // namespace

bool breakAbandonedGuard(const std::string& networkPath, const std::string& seen, const GuardTimes& times) {
    const std::string guard = networkPath + ListGuard::kFileName;
    const std::string breaker = guard + ListGuard::kBreakerSuffix;
    std::string turnContent;
    std::optional<HeldGuardFile> turn = takeGuardFile(breaker, locksReachEveryClient(networkPath), turnContent);
    if (!turn) {
        // Another breaker is at work, or one died at it.
        breakAbandonedBreaker(breaker, times);
        return false;
    }
    // Breakers take turns, and only a breaker removes a guard that is not its own: the guard found
    // abandoned is still there, or it has gone and a new one may stand there, which stays.
    bool broken = false;
    try {
        const GuardSight sight = lookAtGuard(guard);
        if (sight.kind == GuardSight::Seen && sight.content == seen && !sight.lockHeld) broken = retireGuard(guard);
    } catch (const VbError&) {}
    turn->release(turnContent);
    return broken;
}

namespace {

// Whether the list is empty or missing (a missing one is created empty).
bool listEmpty(const std::string& list) { return !File(list, OpenMode::Random).holdsData(); }

// The locks are taken whatever becomes of their records: a lock without one shows "holder
// unknown". True when the record was written.
bool recordHolders(const std::string& networkPath, const std::vector<std::string>& documents, int64_t now) {
    try {
        addHolders(networkPath, documents, now);
        return true;
    } catch (const VbError&) {
        return false;
    }
}

// Adds lines to a list that was found empty (written anew) or not (appended to).
void addToList(const std::string& list, bool wasEmpty, const std::vector<std::string>& lines) {
    if (wasEmpty)
        writeLines(list, lines);
    else
        appendLines(list, lines);
}

// Lists documents that were not listed, their holder recorded first: a lock line then names the
// launcher that wrote it, however soon after that launcher dies. True when the record was written.
bool listWithHolders(const std::string& networkPath, const std::string& list, bool wasEmpty,
                     const std::vector<std::string>& taken, int64_t now,
                     const std::function<void(std::string_view)>& reached) {
    const bool recorded = recordHolders(networkPath, taken, now);
    if (reached) reached("holder recorded");
    try {
        addToList(list, wasEmpty, taken);
    } catch (...) {
        // Not listed: their records would name locks that nobody holds.
        if (recorded) {
            try {
                dropHolders(networkPath, taken);
            } catch (const VbError&) {}
        }
        throw;
    }
    if (reached) reached("listed");
    return recorded;
}

// Whether a holder record names `holding` (see releaseLockOf).
bool names(const LockHolder& record, const Holding& holding) {
    if (record.host != holding.host || record.pid != holding.pid) return false;
    if (holding.began != 0) return record.began == holding.began;
    return holding.host == hostName() && (holding.pid == currentProcessId() || !processAlive(holding.pid));
}

// Waiting for the guard: each try at it is followed by a pause a few times as long as the try
// took (so a slow server is asked less often, a local disk at once again), with each waiter's
// own jitter to keep them apart.
class Pacing {
public:
    Pacing() : jitter_(static_cast<unsigned>(currentProcessId())) {}
    void pauseAfter(std::chrono::steady_clock::duration tried) {
        using std::chrono::microseconds;
        const auto base =
            std::clamp(std::chrono::duration_cast<microseconds>(3 * tried), microseconds(500), microseconds(250000));
        std::this_thread::sleep_for(base + microseconds(jitter_() % (base.count() / 2 + 1)));
    }

private:
    std::minstd_rand jitter_;
};

}  // namespace

std::string guardOwnerLine(const std::string& host, int pid, Clock::time_point when, const std::string& token,
                           bool smbLock) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    return host + " " + std::to_string(pid) + " " + std::to_string(seconds) + " " + token +
           (smbLock ? " smb-lock" : "") + "\r\n";
}

bool guardHasSmbLock(const std::string& ownerLine) {
    const size_t end = ownerLine.find('\n');
    if (end == std::string::npos) return false;
    std::istringstream in(ownerLine.substr(0, end));
    std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    return words.size() == 5 && words[4] == "smb-lock";
}

bool guardIsStale(const std::string& ownerLine, std::chrono::seconds ageOnShare, GuardTimes times) {
    std::istringstream in(ownerLine);
    std::string host;
    long long pid = 0;
    long long seconds = 0;
    const bool complete = ownerLine.find('\n') != std::string::npos && (in >> host >> pid >> seconds);
    if (complete && host == hostName() && pid != currentProcessId()) return !processAlive(static_cast<int32_t>(pid));
    return ageOnShare > times.stale;
}

ListGuard::ListGuard(const std::string& networkPath, GuardTimes times) : file_(networkPath + kFileName) {
    using std::chrono::steady_clock;
    const bool locksReachHere = locksReachEveryClient(networkPath);
    const auto start = steady_clock::now();
    MachineTurn turn(networkPath, 4 * times.giveUp);
    GuardAge age(file_);
    Pacing pacing;
    GuardSight sight;  // the guard as last looked at, and since when its holder has held it
    auto heldSince = start;
    auto lookedAt = start - std::chrono::hours(1);
    for (;;) {
        const auto tried = steady_clock::now();
        held_ = takeGuardFile(file_, locksReachHere, content_);
        if (held_) break;
        // Who holds it is looked at now and then: a look costs a few calls to the server.
        if (tried - lookedAt > std::chrono::milliseconds(500) || sight.kind != GuardSight::Seen) {
            const GuardSight seen = lookAtGuard(file_);
            if (seen.kind == GuardSight::NotAFile)
                raise(kPathFileAccess, file_ + " is not a file: no list can be changed until it is removed");
            lookedAt = steady_clock::now();
            if (seen.kind == GuardSight::Seen && seen.content != sight.content) heldSince = lookedAt;
            if (seen.kind == GuardSight::Missing) {
                // Released meanwhile, or a client's stale entry for a released guard.
                sight = seen;
                pacing.pauseAfter(std::chrono::microseconds(1));
                continue;
            }
            if (seen.kind == GuardSight::Seen || sight.kind != GuardSight::Seen) sight = seen;
            if (seen.kind == GuardSight::Seen && abandoned(seen, age, locksReachHere, times)) {
                breakAbandonedGuard(networkPath, seen.content, times);
                continue;
            }
        }
        // Waiting goes on while others take their turns, but not for one holder that keeps it,
        // nor for ever.
        const auto now = steady_clock::now();
        if (now - heldSince > times.giveUp || now - start > 4 * times.giveUp) {
            // A guard that another client's use of it keeps from being read is waited for too.
            if (sight.kind != GuardSight::Seen) raise(kPermissionDenied, file_ + " cannot be made, nor read");
            raise(kPermissionDenied, file_ + " is held by " + sight.content);
        }
        pacing.pauseAfter(now - tried);
    }
}

int64_t ListGuard::shareNow() const {
    if (!shareNow_) shareNow_ = held_->writtenAt().value_or(secondsOf(Clock::now()));
    return *shareNow_;
}

ListGuard::~ListGuard() {
    try {
        held_->release(content_);
    } catch (const VbError&) {
        // A guard that cannot be removed goes stale and is broken by the next launcher.
    }
}

namespace {

struct Locking {
    std::vector<std::string> inUse;
    int64_t began = 0;  // when they were locked, on the network folder's clock; 0 without a record
};

Locking lockAll(const std::string& networkPath, const std::vector<std::string>& documents,
                const std::function<void(std::string_view)>& reached) {
    if (documents.empty()) return {};
    const ListGuard guard(networkPath);
    const std::string list = networkPath + kLockedFile;
    const bool empty = listEmpty(list);
    const EntrySet listed(Case::Ignored, empty ? std::vector<std::string>{} : readLines(list));
    std::vector<std::string> inUse;
    std::vector<std::string> taken;
    EntrySet seen(Case::Ignored);
    for (const std::string& document : documents) {
        if (!seen.insert(document)) continue;
        (listed.contains(document) ? inUse : taken).push_back(document);
    }
    if (!inUse.empty() || taken.empty()) return {inUse};
    const bool recorded = listWithHolders(networkPath, list, empty, taken, guard.shareNow(), reached);
    return {{}, recorded ? guard.shareNow() : 0};
}

}  // namespace

LockResult lockDocument(const std::string& networkPath, const std::string& document) {
    return takeLock(networkPath, document).result;
}

TakenLock takeLock(const std::string& networkPath, const std::string& document,
                   const std::function<void(std::string_view step)>& reached) {
    const Locking locking = lockAll(networkPath, {document}, reached);
    if (!locking.inUse.empty()) return {};
    return {LockResult::Granted, Holding{hostName(), currentProcessId(), locking.began}};
}

std::vector<std::string> lockDocuments(const std::string& networkPath, const std::vector<std::string>& documents) {
    return lockAll(networkPath, documents, {}).inUse;
}

Release releaseLockOf(const std::string& networkPath, const std::string& document, const Holding& holding,
                      bool unrecordedIsOurs) {
    const ListGuard guard(networkPath);
    std::optional<LockHolder> latest;  // the latest record of a document counts
    for (LockHolder& h : readHolders(networkPath))
        if (h.document == document) latest = std::move(h);
    const bool ours = latest ? names(*latest, holding) : unrecordedIsOurs;
    const std::string list = networkPath + kLockedFile;
    if (!fileExists(list) || !containsLine(list, document, Case::Exact)) {
        // Killed between its holder record and its lock line: the record of a lock never taken goes.
        if (ours && latest) {
            try {
                dropHolders(networkPath, {document});
            } catch (const VbError&) {}
        }
        return Release::NotListed;
    }
    if (!ours) return Release::NotOurs;
    rewriteWithout(list, networkPath + kUnlockTransient, {document}, Replace::RenameOver);
    try {
        dropHolders(networkPath, {document});
    } catch (const VbError&) {
        // A record left behind names a lock that is no longer listed: it is never shown.
    }
    return Release::Released;
}

std::vector<std::string> lockAlone(const std::string& networkPath, const std::vector<std::string>& documents,
                                   const std::function<void(int64_t shareNow)>& then) {
    const ListGuard guard(networkPath);
    const std::string list = networkPath + kLockedFile;
    const bool empty = listEmpty(list);
    std::vector<std::string> others;
    EntrySet seenOthers(Case::Ignored);
    for (const std::string& line : empty ? std::vector<std::string>{} : readLines(list))
        if (!line.empty() && seenOthers.insert(line)) others.push_back(line);
    if (!others.empty()) return others;
    std::vector<std::string> taken;
    EntrySet seen(Case::Ignored);
    for (const std::string& document : documents)
        if (seen.insert(document)) taken.push_back(document);
    if (!taken.empty()) listWithHolders(networkPath, list, empty, taken, guard.shareNow(), {});
    try {
        then(guard.shareNow());
    } catch (...) {
        if (!taken.empty()) {
            rewriteWithout(list, networkPath + kUnlockTransient, taken, Replace::RenameOver);
            try {
                dropHolders(networkPath, taken);
            } catch (const VbError&) {}
        }
        throw;
    }
    return {};
}

std::vector<std::string> lockThoseFree(const std::string& networkPath, std::vector<std::string> documents,
                                       std::vector<std::string>& inUse) {
    for (std::vector<std::string> locked;
         !documents.empty() && !(locked = lockDocuments(networkPath, documents)).empty();) {
        const EntrySet busy(Case::Ignored, locked);
        std::erase_if(documents, [&](const std::string& d) { return busy.contains(d); });
        inUse.insert(inUse.end(), locked.begin(), locked.end());
    }
    return documents;
}

void registerDocument(const std::string& networkPath, const std::string& document) {
    registerDocuments(networkPath, {document}, Case::Exact);
}

void registerDocuments(const std::string& networkPath, const std::vector<std::string>& documents, Case rule) {
    if (documents.empty()) return;
    const ListGuard guard(networkPath);
    const std::string list = networkPath + kFilesFile;
    const bool empty = listEmpty(list);
    // The list is long and the documents few: the documents are indexed, and the list read past them once.
    EntrySet listed(rule);
    if (!empty) {
        const EntrySet wanted(rule, documents);
        forEachLine(list, [&](std::string_view line) {
            if (wanted.contains(line)) listed.insert(line);
        });
    }
    std::vector<std::string> added;
    for (const std::string& document : documents)
        if (listed.insert(document)) added.push_back(document);
    if (!added.empty()) addToList(list, empty, added);
}

void unlockDocument(const std::string& networkPath, const std::string& document) {
    unlockDocuments(networkPath, {document});
}

void unlockDocuments(const std::string& networkPath, const std::vector<std::string>& documents) {
    if (documents.empty()) return;
    const ListGuard guard(networkPath);
    const std::string list = networkPath + kLockedFile;
    if (!fileExists(list)) return;
    rewriteWithout(list, networkPath + kUnlockTransient, documents, Replace::RenameOver);
    try {
        dropHolders(networkPath, documents);
    } catch (const VbError&) {
        // A record left behind names a lock that is no longer listed: it is never shown.
    }
}

std::optional<Holding> holdingOf(const std::string& networkPath, const std::string& document) {
    for (const LockHolder& h : readHolders(networkPath))
        if (h.document == document && h.host == hostName() && h.pid == currentProcessId())
            return Holding{h.host, h.pid, h.began};
    return std::nullopt;
}

void unlockDocumentsHeldBy(const std::string& networkPath, const std::vector<std::string>& documents,
                           const Holding& holding) {
    if (documents.empty()) return;
    const ListGuard guard(networkPath);
    // Per document: whether any record names it, and whether one names this holding.
    std::unordered_map<std::string, bool> heldByUs;
    for (const LockHolder& h : readHolders(networkPath)) {
        bool& held = heldByUs[h.document];
        held = held || (h.host == holding.host && h.pid == holding.pid && h.began == holding.began);
    }
    std::vector<std::string> ours;
    for (const std::string& document : documents) {
        const auto record = heldByUs.find(document);
        if (record == heldByUs.end() || record->second) ours.push_back(document);
    }
    const std::string list = networkPath + kLockedFile;
    if (ours.empty() || !fileExists(list)) return;
    rewriteWithout(list, networkPath + kUnlockTransient, ours, Replace::RenameOver);
    try {
        dropHolders(networkPath, ours);
    } catch (const VbError&) {
        // A record left behind names a lock that is no longer listed: it is never shown.
    }
}

void showHolderAlive(const std::string& networkPath, const std::string& document) {
    try {
        // Briefly: the window does not repaint meanwhile, and the next beat comes soon enough.
        const ListGuard guard(networkPath, GuardTimes{.giveUp = std::chrono::seconds(2)});
        beat(networkPath, document, guard.shareNow());
    } catch (const VbError&) {
        // A missed beat; a holder silent for minutes is only marked stale, never unlocked.
    }
}

}  // namespace varkel::shared
