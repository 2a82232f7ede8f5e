// The list guard's file: made by an exclusive create and kept open by its holder, with a lock
// on one byte far past its contents. Where locks reach every client of the folder (an SMB
// share, whose server keeps them), that lock shows the holder alive for as long as it holds
// the guard, and its absence shows a holder gone; elsewhere (an SFTP mount, whose locks stay on
// the machine that took them) it shows only to processes of the holder's own machine, and the
// guard's age decides. The lock never covers the contents, so that a server which enforces
// locks still lets everyone read the owner line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varkel::platform {

// The guard file this process made, open until it is released or destroyed (which leaves the
// name, for the others to judge).
class HeldGuardFile {
public:
    // Makes the file only when no file of that name exists. Nothing when the name is taken, or
    // refused because another client holds the file; any other failure raises its error.
    static std::optional<HeldGuardFile> create(std::string_view winPath);
    HeldGuardFile(HeldGuardFile&& other) noexcept;
    HeldGuardFile& operator=(HeldGuardFile&& other) noexcept;
    HeldGuardFile(const HeldGuardFile&) = delete;
    HeldGuardFile& operator=(const HeldGuardFile&) = delete;
    ~HeldGuardFile();

    // Takes the holder's lock, waiting a moment for anyone testing it; false when the file
    // system offers no lock.
    bool lock();
    // Writes the owner line; other clients read it at once, as they read any write.
    void write(std::string_view content);
    // When the file was written, on the clock of the file system that holds it (seconds).
    std::optional<int64_t> writtenAt() const;
    // Removes the name when it still holds `content` (a guard that cannot be read is left, to
    // be judged by the others), and closes the file, which ends the lock.
    void release(std::string_view content);

private:
    HeldGuardFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    int fd_;
    std::string name_;
};

// A guard file as another process sees it.
struct GuardSight {
    enum Kind {
        Missing,   // no such file
        InUse,     // there, but another client's use of it refuses this open (a sharing
                   // violation, or a file being deleted that its last user still holds)
        Seen,      // read: its contents, and whether its holder's lock is there
        NotAFile,  // a folder, a pipe or a device in its place: no holder ever lets it go
    } kind = Missing;
    std::string content;
    bool lockHeld = false;
};
GuardSight lookAtGuard(std::string_view winPath);

// Removes the name so that it is free at once for the next exclusive create, even where other
// clients still hold the file open: moved over `winPath` + ".gone" (or, where that name cannot
// be replaced just now, a name of this process's own beside it), which is then deleted.
// False when it was not there.
bool retireGuard(std::string_view winPath);

// This machine's turn at one network folder's guard. Processes of one machine that wait for
// the guard of a folder on a file server (SMB, FUSE or NFS) take turns among themselves first
// (through a lock on a file in the machine's temporary folder, one per folder), so that one of
// them at a time asks the server: a slow server is not kept busy by every waiter at once, and
// the guard's holder gets its answers. Without a place for that file, or once `limit` has
// passed, the waiter goes on without a turn; on a local disk there is no turn to wait for.
class MachineTurn {
public:
    MachineTurn(std::string_view winFolder, std::chrono::milliseconds limit);
    ~MachineTurn() { end(); }
    MachineTurn(const MachineTurn&) = delete;
    MachineTurn& operator=(const MachineTurn&) = delete;
    void end();

private:
    int fd_ = -1;
};

// Whether a lock taken on a file of this folder reaches every other client of the folder: the
// folder lies on an SMB mount.
bool locksReachEveryClient(std::string_view winFolder);

}  // namespace varkel::platform
