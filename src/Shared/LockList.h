// The launchers' side of the lock list (Locked.dat) and the current-files list (Files.dat).
//
// Launchers on different machines change these lists in the shared network folder. Each
// change (the lock test and its append, the registration, the unlock through temp.dat) runs
// while the changer holds the list guard: the file "Locked.lck" beside the lists, made by an
// exclusive create and holding "host pid seconds token [smb-lock]" of its owner (the token
// tells one taking of the guard from any other). The holder keeps the file open with a lock
// on it for as long as it holds the guard (GuardFile.h): a guard whose lock is there is never
// broken. Where locks reach every client (an SMB share) and the holder said so ("smb-lock"),
// a guard without its lock was left by a holder that has gone, and is broken at once. Else a
// guard left behind by a launcher that crashed is broken when its process on this host is
// gone, or, for an owner on another machine, when it has stood longer than a few seconds on
// the network folder's own clock (the stamp of a file written there at that moment), so that
// machines whose clocks disagree never break each other's live guards; an owner that runs on
// this host is never broken. Breaking takes turns (breakAbandonedGuard). No step needs to
// read or remove a guard that another client holds open: a guard that cannot be read is
// waited for, and a released or broken guard is moved aside before it is deleted, so that its
// name is free at once even on a share that keeps a deleted file's name while someone still
// holds it. The lists themselves keep their formats, so every reader still reads them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GuardFile.h"
#include "SystemFiles.h"

namespace varkel::shared {

struct GuardTimes {
    std::chrono::seconds stale{10};           // a guard this old belongs to a crashed launcher
    std::chrono::milliseconds giveUp{30000};  // one holder keeping it longer than this is error 70
};

class ListGuard {
public:
    // `networkPath` ends in "\".
    explicit ListGuard(const std::string& networkPath, GuardTimes times = {});
    ~ListGuard();
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;

    static constexpr const char* kFileName = "Locked.lck";
    // Beside it, the guard through which those who break an abandoned guard take turns.
    static constexpr const char* kBreakerSuffix = ".break";

    // The network folder's own clock, in seconds since 1970: when this guard was written there.
    int64_t shareNow() const;

private:
    std::string file_;
    std::string content_;
    std::optional<platform::HeldGuardFile> held_;
    mutable std::optional<int64_t> shareNow_;  // asked for by few: it costs a call to the server
};

// The network folder's own clock now, in seconds since 1970: the stamp of a file written there
// this moment (beside the guard, and removed again). Nothing when the folder cannot be written.
std::optional<int64_t> networkFolderClock(const std::string& networkPath);

// Removes the list guard when it still holds `seen`, which was judged abandoned; true when it
// did. Breakers take turns through a guard of their own (Locked.lck.break, judged abandoned by
// the same rules), and nobody but a breaker removes a guard that is not their own: so the guard
// removed is the abandoned one, never a live one that took its place meanwhile (moving a guard
// aside to look at it would leave the name free for a moment, and two holders).
bool breakAbandonedGuard(const std::string& networkPath, const std::string& seen, const GuardTimes& times = {});

// The owner line a guard file holds, and whether a guard with that line, standing for
// `ageOnShare` on the network folder's clock, is abandoned. A line still being written (no
// line end yet) is judged by its age alone. `token` tells one taking of the guard from any
// other; `smbLock` says that the holder keeps a lock that every client of the share sees.
std::string guardOwnerLine(const std::string& host, int pid, std::chrono::system_clock::time_point when,
                           const std::string& token = "0", bool smbLock = false);
bool guardIsStale(const std::string& ownerLine, std::chrono::seconds ageOnShare, GuardTimes times);
// Whether a complete owner line says its holder keeps a lock that every client sees.
bool guardHasSmbLock(const std::string& ownerLine);

// What a look at a guard shows of its holder, as far as the judge can tell.
struct GuardEvidence {
    bool lockHeld = false;        // the holder's lock is there
    bool locksReachHere = false;  // locks on the folder reach this client from every other
};
// Whether the guard with that owner line is abandoned: never while its lock is held; at once
// when its holder kept a lock that would show here and it has gone; else by guardIsStale, the
// age (which costs calls to measure) asked for only then.
template <typename AgeOnShare>
bool guardIsAbandoned(const std::string& ownerLine, GuardEvidence evidence, AgeOnShare ageOnShare, GuardTimes times) {
    if (evidence.lockHeld) return false;
    if (evidence.locksReachHere && guardHasSmbLock(ownerLine)) return true;
    return guardIsStale(ownerLine, ageOnShare(), times);
}

enum class LockResult { Granted, InUse };

// Who took a set of locks, as the holder record names it; a command that holds its locks across
// starts of the program (the conversion) keeps this, so that it never removes a lock that some
// launcher took after the command had given it up.
struct Holding {
    std::string host;
    int32_t pid = 0;
    int64_t began = 0;  // 0: not known (the lock was not taken yet, or its record not written)
};

// Looks the document up in the lock list without regard to letter case; when it is not
// listed, records this process as its holder and then appends it (or writes the list anew when
// it is empty or missing). The holder record comes first, so that a lock line that a launcher
// wrote always names that launcher, even when it is killed the moment after.
LockResult lockDocument(const std::string& networkPath, const std::string& document);

// The same, and this process's holding of the lock taken. `reached` (for tests that end the
// process there) sees each change on the disk as it is made: "holder recorded", "listed".
struct TakenLock {
    LockResult result = LockResult::InUse;
    Holding holding;
};
TakenLock takeLock(const std::string& networkPath, const std::string& document,
                   const std::function<void(std::string_view step)>& reached = {});

// What releaseLockOf found.
enum class Release { Released, NotListed, NotOurs };
// Removes the lock of `document` only when it is `holding`'s: the latest holder record of the
// document names its host and process and, when `holding.began` is known, that time; when it is
// not known, that process must be this one or be gone from this host. A lock that no record
// names counts as `holding`'s only when `unrecordedIsOurs`. Never removes a lock that another
// launcher took, whatever the state of the lists.
Release releaseLockOf(const std::string& networkPath, const std::string& document, const Holding& holding,
                      bool unrecordedIsOurs);
// The same for many documents in one change of the list: either every one is locked, or none
// is and the result names those already in use. A document named twice (in any letter case)
// is locked once.
std::vector<std::string> lockDocuments(const std::string& networkPath, const std::vector<std::string>& documents);
// Locks those of `documents` that nobody holds, in one change of the list; returns them, and adds
// those in use to `inUse`.
std::vector<std::string> lockThoseFree(const std::string& networkPath, std::vector<std::string> documents,
                                       std::vector<std::string>& inUse);

// Locks `documents` in one change of the list only when no other document is locked at all, and
// runs `then` (given the network folder's clock) under the same guard, so that for every launcher
// the locks and what `then` changes come in one step. Returns the documents locked by others (and
// changes nothing) or nothing; when `then` fails, the locks are taken back.
std::vector<std::string> lockAlone(const std::string& networkPath, const std::vector<std::string>& documents,
                                   const std::function<void(int64_t shareNow)>& then);

// Appends the document to the current-files list unless it is listed exactly.
void registerDocument(const std::string& networkPath, const std::string& document);
// Appends, in one change of the list, each document that it does not list yet under `rule`.
void registerDocuments(const std::string& networkPath, const std::vector<std::string>& documents, Case rule);

// Removes every line that is exactly the document from the lock list, through temp.dat, and
// its holder. A lock list that no longer exists holds no lock to remove.
void unlockDocument(const std::string& networkPath, const std::string& document);
// The same for many documents in one change of the list.
void unlockDocuments(const std::string& networkPath, const std::vector<std::string>& documents);
// The holding this process has of `document` in the holder record, if any.
std::optional<Holding> holdingOf(const std::string& networkPath, const std::string& document);
// Removes the locks of `documents` that `holding` holds, or that no holder record names; a lock
// that another holder took stays.
void unlockDocumentsHeldBy(const std::string& networkPath, const std::vector<std::string>& documents,
                           const Holding& holding);

// Refreshes this process's heartbeat in the holder record. A share that cannot be reached
// just now misses one beat; the wait goes on.
void showHolderAlive(const std::string& networkPath, const std::string& document);

}  // namespace varkel::shared
