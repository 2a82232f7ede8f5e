/*
 * Thin wrappers over host descriptor calls that return 0 or an errno rather than throwing. The
 * read and write loops retry on interruption and continue after short transfers. Attribute and
 * statfs checks go to the file system itself, so network clients report the server's current
 * state.
 */
#include "HostIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace varkel::platform::hostio {

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// std::exchange sets fd_ to -1 before the close runs, so the destructor never closes the
// descriptor a second time, even when this close fails.
int Descriptor::close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }

int statFromServer(int fd, struct stat& st) {
    struct statx fresh {};
    constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE;
    // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself.
    // AT_STATX_FORCE_SYNC asks the file system to fetch fresh attributes instead of answering from
    // its cache.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, kWanted, &fresh) != 0) return errno;
    // Zeroing first leaves every field except the five copied below at 0.
    st = {};
    st.st_mode = fresh.stx_mode;
    st.st_uid = fresh.stx_uid;
    st.st_gid = fresh.stx_gid;
    st.st_size = static_cast<off_t>(fresh.stx_size);
    return 0;
}

namespace {
constexpr long kSmbMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kFuseMagic = 0x65735546;
constexpr long kNfsMagic = 0x6969;
}  // namespace

bool smbClient(long type) { return type == kSmbMagic || type == kSmb2Magic; }

bool networkClient(long type) { return smbClient(type) || type == kFuseMagic || type == kNfsMagic; }

void forgetCachedContent(int fd) noexcept {
    struct statfs st {};
    // If fstatfs fails, the file system type is unknown and the cache is dropped anyway; only a
    // known non-network type returns early.
    if (::fstatfs(fd, &st) == 0 && !networkClient(static_cast<long>(st.f_type))) return;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

int readAt(int fd, uint64_t offset, void* data, size_t size, size_t& got) {
    auto* out = static_cast<char*>(data);
    for (got = 0; got < size;) {
        const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A zero read is end of file. The call still returns 0, with got short: asking 100 bytes
        // at offset 950 of a 1000-byte file gives got = 50.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return 0;
}

int writeAt(int fd, uint64_t offset, const void* data, size_t size) {
    const auto* in = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, in + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int giveAttributes(int fd, const struct stat& now, uid_t owner, gid_t group, mode_t mode) {
    // Only the permission, set-id and sticky bits are kept; any file-type bits in mode are
    // dropped.
    mode &= 07777;
    // The owner first: a change of owner clears the set-id bits, which the mode then restores.
    const bool otherOwner = now.st_uid != owner || now.st_gid != group;
    // If the full chown is refused, uid -1 keeps the owner and changes only the group. A failure
    // of this second call is ignored.
    if (otherOwner && ::fchown(fd, owner, group) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), group);
    if ((otherOwner || (now.st_mode & 07777) != mode) && ::fchmod(fd, mode) != 0) return errno;
    return 0;
}

}  // namespace varkel::platform::hostio
