#include "MountCaches.h"

#include "WinPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace varkel::platform {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> splitOptions(std::string_view list) {
    std::vector<std::string> options;
    std::string option;
    std::istringstream in{std::string(list)};
    while (std::getline(in, option, ','))
        if (!option.empty()) options.push_back(option);
    return options;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Mountinfo writes blanks and the like in paths as \ooo.
std::string unescape(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::optional<std::string> valueOf(const std::vector<std::string>& options, std::string_view key) {
    std::optional<std::string> value;
    for (const std::string& o : options)  // the last one given counts, as with the clients
        if (o.size() > key.size() && o.compare(0, key.size(), key) == 0 && o[key.size()] == '=')
            value = o.substr(key.size() + 1);
    return value;
}

bool isZero(const std::optional<std::string>& value) {
    if (!value || value->empty()) return false;
    char* end = nullptr;
    const double number = std::strtod(value->c_str(), &end);
    return *end == '\0' && number == 0;
}

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> commandLineOf(const fs::path& process) {
    std::vector<std::string> argv;
    std::istringstream cmdline(readWhole(process / "cmdline"));
    for (std::string arg; std::getline(cmdline, arg, '\0');) argv.push_back(arg);
    return argv;
}

// The -o options of an sshfs command line, when it mounts `mountPoint` (a relative mount point
// is taken from the process's folder `cwd`).
std::optional<std::vector<std::string>> optionsWhenServing(const std::vector<std::string>& argv, const fs::path& cwd,
                                                           const fs::path& mountPoint) {
    bool serves = false;
    std::vector<std::string> options;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg.starts_with("-o")) {
            const std::string list = arg == "-o" && i + 1 < argv.size() ? argv[++i] : arg.substr(2);
            const auto more = splitOptions(list);
            options.insert(options.end(), more.begin(), more.end());
        } else if (!arg.starts_with("-") && (fs::path(arg).is_absolute() || !cwd.empty())) {
            std::error_code unresolved;
            const fs::path where = fs::path(arg).is_absolute() ? fs::path(arg) : cwd / arg;
            serves = serves || fs::weakly_canonical(where, unresolved) == mountPoint;
        }
    }
    return serves ? std::optional(options) : std::nullopt;
}

// The options of the sshfs process that serves `mountPoint`; none when it cannot be seen.
std::optional<std::vector<std::string>> sshfsOptionsFor(const fs::path& mountPoint) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        const std::vector<std::string> argv = commandLineOf(it->path());
        if (argv.empty() || fs::path(argv[0]).filename() != "sshfs") continue;
        std::error_code unseen;  // another user's process keeps its folder to itself
        const fs::path cwd = fs::read_symlink(it->path() / "cwd", unseen);
        if (auto options = optionsWhenServing(argv, cwd, mountPoint)) return options;
    }
    return std::nullopt;
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::vector<std::string> fields{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 4) continue;
        MountEntry entry{unescape(fields[4]), *(dash + 1), splitOptions(fields[5])};
        const auto superOptions = splitOptions(*(dash + 3));
        entry.options.insert(entry.options.end(), superOptions.begin(), superOptions.end());
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const fs::path& folder) {
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        const auto [end, rest] = std::mismatch(m.mountPoint.begin(), m.mountPoint.end(), folder.begin(), folder.end());
        if (end != m.mountPoint.end()) continue;
        // The later of two mounts on one point hides the earlier.
        if (best == nullptr || std::distance(m.mountPoint.begin(), m.mountPoint.end()) >=
                                   std::distance(best->mountPoint.begin(), best->mountPoint.end()))
            best = &m;
    }
    return best;
}

std::string missingCacheOptions(const std::string& type, const std::vector<std::string>& options) {
    if (type == "fuse.sshfs") {
        const bool noDirCache = valueOf(options, "dir_cache") == "no" || valueOf(options, "cache") == "no";
        const auto negative = valueOf(options, "negative_timeout");
        const bool safe = noDirCache && isZero(valueOf(options, "attr_timeout")) &&
                          isZero(valueOf(options, "entry_timeout")) && (!negative || isZero(negative));
        return safe ? std::string() : "dir_cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0";
    }
    if (type == "cifs" || type == "smb3") {
        const bool noAttributeCache = isZero(valueOf(options, "actimeo")) ||
                                      (isZero(valueOf(options, "acregmax")) && isZero(valueOf(options, "acdirmax")));
        return valueOf(options, "cache") == "none" && noAttributeCache ? std::string() : "cache=none,actimeo=0";
    }
    return {};
}

namespace {

// Little-endian fields of a security descriptor; false past its end.
bool field16(std::string_view bytes, size_t at, uint32_t& out) {
    if (at + 2 > bytes.size()) return false;
    out = uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8;
    return true;
}
bool field32(std::string_view bytes, size_t at, uint32_t& out) {
    uint32_t low = 0, high = 0;
    if (!field16(bytes, at, low) || !field16(bytes, at + 2, high)) return false;
    out = low | high << 16;
    return true;
}
// The security identifier at `at`: its bytes, or nothing when it runs past the end.
std::optional<std::string> sidAt(std::string_view bytes, size_t at) {
    if (at + 8 > bytes.size()) return std::nullopt;
    const size_t size = 8 + 4 * size_t(uint8_t(bytes[at + 1]));
    if (at + size > bytes.size()) return std::nullopt;
    return std::string(bytes.substr(at, size));
}

const std::string kEveryone("\x01\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00", 12);  // S-1-1-0
constexpr uint32_t kReadData = 0x1, kWriteData = 0x2;
constexpr uint8_t kAllowed = 0, kDenied = 1, kInheritOnly = 0x08;

}  // namespace

std::optional<GroupAccess> groupAccessOf(std::string_view sd) {
    uint32_t groupAt = 0, daclAt = 0;
    if (sd.size() < 20 || sd[0] != 1 || !field32(sd, 8, groupAt) || !field32(sd, 16, daclAt) || groupAt == 0)
        return std::nullopt;
    const std::optional<std::string> group = sidAt(sd, groupAt);
    if (!group) return std::nullopt;
    GroupAccess access{*group, true, true};
    if (daclAt == 0) return access;  // no list at all: everyone may do everything
    uint32_t aceCount = 0;
    if (!field16(sd, daclAt + 4, aceCount)) return std::nullopt;
    uint32_t allowed = 0, denied = 0;
    size_t at = daclAt + 8;
    for (uint32_t i = 0; i < aceCount; ++i) {
        uint32_t size = 0, mask = 0;
        if (at + 8 > sd.size() || !field16(sd, at + 2, size) || size < 8 || !field32(sd, at + 4, mask))
            return std::nullopt;
        const uint8_t type = uint8_t(sd[at]), flags = uint8_t(sd[at + 1]);
        const std::optional<std::string> sid = sidAt(sd, at + 8);
        if (!sid) return std::nullopt;
        if ((flags & kInheritOnly) == 0 && (*sid == *group || *sid == kEveryone)) {
            // The first entry that speaks of a right decides it.
            if (type == kAllowed) allowed |= mask & ~denied;
            if (type == kDenied) denied |= mask & ~allowed;
        }
        at += size;
    }
    access.reads = (allowed & kReadData) != 0;
    access.writes = (allowed & kWriteData) != 0;
    return access;
}

namespace {

// The security descriptor the SMB server keeps for a file, as its client hands it out, or the
// errno of the refusal. A server breaking another client's hold on the file (a lease kept for a
// moment after a close) refuses for a fraction of a second: it is asked again until `until`.
struct Descriptor {
    std::optional<std::string> bytes;
    int error = 0;
};
Descriptor smbDescriptor(const fs::path& file, std::chrono::steady_clock::time_point until) {
    for (;;) {
        std::string buffer(4096, '\0');
        const ssize_t n = ::getxattr(file.c_str(), "system.cifs_acl", buffer.data(), buffer.size());
        if (n > 0) {
            buffer.resize(static_cast<size_t>(n));
            return {std::move(buffer), 0};
        }
        const int error = n < 0 ? errno : ENODATA;
        if (error != EACCES || std::chrono::steady_clock::now() >= until) return {std::nullopt, error};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool onSmbMount(const fs::path& folder) {
    const auto mounts = parseMountInfo(readWhole("/proc/self/mountinfo"));
    const MountEntry* mount = mountHolding(mounts, folder);
    return mount != nullptr && (mount->type == "cifs" || mount->type == "smb3");
}

// Whether the folder's group may read and write the file, by what the server says; nothing
// when it says nothing.
std::optional<bool> openToTheGroup(const fs::path& file, const std::string& folderGroup,
                                   std::chrono::steady_clock::time_point until) {
    const Descriptor descriptor = smbDescriptor(file, until);
    // A member of the group that may not even see who may use the file may not use it.
    if (!descriptor.bytes && descriptor.error == EACCES) return false;
    const std::optional<GroupAccess> access = descriptor.bytes ? groupAccessOf(*descriptor.bytes) : std::nullopt;
    if (!access) return std::nullopt;
    return access->group == folderGroup && access->reads && access->writes;
}

}  // namespace

std::vector<std::string> filesHiddenFromTheGroup(std::string_view networkPath, const std::vector<std::string>& names) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(hostPath(networkPath), ec);
    if (ec || !onSmbMount(folder)) return {};
    // Refusals that last longer than a lease break are taken as they are: the whole look is
    // bounded, and it is made once, at start-up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const Descriptor descriptor = smbDescriptor(folder, until);
    const std::optional<GroupAccess> own = descriptor.bytes ? groupAccessOf(*descriptor.bytes) : std::nullopt;
    if (!own) return {};
    std::vector<std::string> hidden;
    for (const std::string& name : names) {
        // A file the server will not even describe to a member of the group is kept from it.
        struct stat st {};
        const bool there = ::stat((folder / name).c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == EACCES;
        if (there && openToTheGroup(folder / name, own->group, until) == false) hidden.push_back(name);
    }
    // A file made now gets what any new document or list gets from the server's configuration.
    const fs::path probe = folder / ("Locked.lck.mode." + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd >= 0) {
        ::close(fd);
        if (openToTheGroup(probe, own->group, until) == false) hidden.push_back("a new document or list");
        ::unlink(probe.c_str());
    }
    return hidden;
}

std::string networkFolderCacheWarning(std::string_view networkPath) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(hostPath(networkPath), ec);
    if (ec) return {};
    const auto mounts = parseMountInfo(readWhole("/proc/self/mountinfo"));
    const MountEntry* mount = mountHolding(mounts, folder);
    if (mount == nullptr) return {};
    std::vector<std::string> options = mount->options;
    if (mount->type == "fuse.sshfs") {
        const auto client = sshfsOptionsFor(mount->mountPoint);
        if (!client) return {};  // its options cannot be seen from here
        options = *client;
    }
    std::string warning;
    const std::string missing = missingCacheOptions(mount->type, options);
    if (!missing.empty())
        warning = "The network folder " + std::string(networkPath) +
                  " is mounted with client caches that can hide other desktops' changes to the lock list, so two "
                  "users could open one document at once. Mount it with the options " +
                  missing + ".";
    const std::vector<std::string> hidden =
        filesHiddenFromTheGroup(networkPath, {"Locked.dat", "Files.dat", "Holders.dat", "key.dat", "apps.dat"});
    if (!hidden.empty()) {
        std::string names;
        for (const std::string& name : hidden) names += (names.empty() ? "" : ", ") + name;
        warning += std::string(warning.empty() ? "" : " ") + "In the network folder " + std::string(networkPath) +
                   ", the server keeps " + names +
                   " from the folder's group, so other users could not read or change it. Give the share "
                   "\"force group\" (the users' group), \"create mask = 0660\" and \"force create mode = 0660\" in "
                   "the server's configuration.";
    }
    return warning;
}

}  // namespace varkel::platform
