#include "GuardFile.h"

#include "HostIo.h"
#include "VbError.h"
#include "WinPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace varkel::platform {
namespace fs = std::filesystem;

namespace {

// The byte the holder locks: far past any owner line, so the contents stay readable.
constexpr off_t kLockedByte = off_t(1) << 30;

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

[[noreturn]] void raiseFor(int err, std::string_view name) { raiseErrno(err, std::string(name)); }

// An open refused because of what another client does with the file, not because of the
// name: a sharing violation (EACCES), a file whose deletion waits for its last user (EINVAL
// on an SMB mount), or one the server holds busy.
bool refusedInUse(int err) { return err == EACCES || err == EPERM || err == EINVAL || err == EBUSY || err == ETXTBSY; }

bool gone(int err) { return err == ENOENT || err == ESTALE; }

struct flock lockRequest(short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = kLockedByte;
    request.l_len = 1;
    return request;
}

// Sets or tests a lock of the open file description (held until its last descriptor closes,
// whatever else the process opens and closes), or, where the file system has no such locks,
// of the process. 0 or the errno.
int lockCall(int fd, int ofdCommand, int processCommand, struct flock& request) {
    if (::fcntl(fd, ofdCommand, &request) == 0) return 0;
    if (errno != EINVAL) return errno;
    request.l_pid = 0;
    return ::fcntl(fd, processCommand, &request) == 0 ? 0 : errno;
}

// The whole file through an open descriptor, up to a guard's size.
std::optional<std::string> readOpen(int fd) {
    // Read from the file system, never from what a network client kept of an earlier guard,
    // nor only as far as the length it kept.
    struct stat st {};
    (void)hostio::statFromServer(fd, st);
    hostio::forgetCachedContent(fd);
    std::string text(512, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
}

// Opens the name to look at it: the descriptor, or -1 with errno.
int openToLook(const fs::path& host) { return ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }

}  // namespace

std::optional<HeldGuardFile> HeldGuardFile::create(std::string_view winPath) {
    constexpr int kAttempts = 4;
    const fs::path host = hostPath(winPath);
    for (int attempt = 1;; ++attempt) {
        const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return HeldGuardFile(fd, std::string(winPath));
        const int err = errno;
        if (err == EEXIST) return std::nullopt;
        if (err == ENOENT || err == ENOTDIR) raiseFor(err, winPath);  // no folder to make it in
        // A network client may report a create that lost to an existing file, or to one that
        // another client holds, in other words, and may even fail a create that the server
        // carried out: the name itself decides. A guard left so, with no owner line and no
        // lock, goes as an abandoned one does.
        const GuardSight sight = lookAtGuard(winPath);
        if (sight.kind != GuardSight::Missing) return std::nullopt;
        if (attempt == kAttempts) raiseFor(err, winPath);
        pause(attempt * 2);
    }
}

HeldGuardFile::HeldGuardFile(HeldGuardFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

HeldGuardFile& HeldGuardFile::operator=(HeldGuardFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
    }
    return *this;
}

HeldGuardFile::~HeldGuardFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool HeldGuardFile::lock() {
    // Someone testing the lock holds a shared one for a moment.
    for (int attempt = 0; attempt < 200; ++attempt) {
        struct flock request = lockRequest(F_WRLCK);
        const int err = lockCall(fd_, F_OFD_SETLK, F_SETLK, request);
        if (err == 0) return true;
        if (err != EAGAIN && err != EACCES && err != EINTR) return false;
        pause(2 + attempt % 8);
    }
    return false;
}

void HeldGuardFile::write(std::string_view content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::pwrite(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raiseFor(errno, name_);
        done += static_cast<size_t>(n);
    }
}

std::optional<int64_t> HeldGuardFile::writtenAt() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_mtim.tv_sec);
}

void HeldGuardFile::release(std::string_view content) {
    const int fd = openToLook(hostPath(name_));
    if (fd >= 0) {
        const std::optional<std::string> there = readOpen(fd);
        ::close(fd);
        if (there == content) {
            try {
                retireGuard(name_);
            } catch (const VbError&) {
                // Left to be judged by the others once the lock ends below.
            }
        }
    }
    ::close(std::exchange(fd_, -1));
}

GuardSight lookAtGuard(std::string_view winPath) {
    const int fd = openToLook(hostPath(winPath));
    if (fd < 0) {
        const int err = errno;
        if (gone(err) || err == ENOTDIR) return {GuardSight::Missing, {}, false};
        if (refusedInUse(err)) return {GuardSight::InUse, {}, false};
        raiseFor(err, winPath);
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {GuardSight::NotAFile, {}, false};
    }
    GuardSight sight{GuardSight::Seen, {}, false};
    const std::optional<std::string> content = readOpen(fd);
    struct flock test = lockRequest(F_RDLCK);
    const int err = content ? lockCall(fd, F_OFD_GETLK, F_GETLK, test) : 0;
    ::close(fd);
    if (!content) return {GuardSight::InUse, {}, false};
    sight.content = *content;
    // A test the file system cannot make shows no holder: the guard's age decides then.
    sight.lockHeld = err == 0 && test.l_type != F_UNLCK;
    return sight;
}

bool retireGuard(std::string_view winPath) {
    const fs::path host = hostPath(winPath);
    // The usual name aside; where an SMB server still keeps an earlier one that someone held
    // while it was deleted (a name nothing may replace until they let go), one of its own.
    const fs::path aside[] = {host.string() + ".gone",
                              host.string() + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                                  ".gone"};
    int err = 0;
    for (const fs::path& retired : aside) {
        if (::rename(host.c_str(), retired.c_str()) == 0) {
            ::unlink(retired.c_str());  // one left by a process killed here goes with the next
            return true;
        }
        err = errno;
        if (gone(err)) return false;
        if (err != EACCES && err != EPERM && err != EBUSY) break;
    }
    // A file system that cannot move a file others hold open still lets it be deleted.
    if (::unlink(host.c_str()) == 0) return true;
    if (gone(errno)) return false;
    raiseFor(err, winPath);
}

namespace {

// The file through which this machine's waiters for the folder's guard take turns: one per
// folder as this machine reaches it. Opened without creating where it exists (another user's
// file in a shared temporary folder cannot be opened to create); -1 when there is none.
// No folder named: the files are those of the working folder.
fs::path hostFolder(std::string_view winFolder) { return winFolder.empty() ? fs::path(".") : hostPath(winFolder); }

int openTurnFile(std::string_view winFolder) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(hostFolder(winFolder), ec);
    const fs::path temporary = fs::temp_directory_path(ec);
    if (ec) return -1;
    char name[64];
    std::snprintf(name, sizeof name, "varkel-guard-%016zx.turn", std::hash<std::string>{}(folder.string()));
    const fs::path file = temporary / name;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
        const int made = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (made >= 0 || errno != EEXIST) return made;
    }
    return -1;
}

std::optional<long> fileSystemType(std::string_view winFolder) {
    struct statfs st {};
    if (::statfs(hostFolder(winFolder).c_str(), &st) != 0) return std::nullopt;
    return static_cast<long>(st.f_type);
}

}  // namespace

MachineTurn::MachineTurn(std::string_view winFolder, std::chrono::milliseconds limit) {
    // Only a file server is slowed by many waiters; a local disk answers them all at once.
    const std::optional<long> type = fileSystemType(winFolder);
    if (!type || !hostio::networkClient(*type)) return;
    const int fd = openTurnFile(winFolder);
    if (fd < 0) return;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (int round = 0;; ++round) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > until) break;
        pause(std::min(10, 1 + round / 4));
    }
    ::close(fd);
}

void MachineTurn::end() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool locksReachEveryClient(std::string_view winFolder) {
    const std::optional<long> type = fileSystemType(winFolder);
    return type && hostio::smbClient(*type);
}

}  // namespace varkel::platform
