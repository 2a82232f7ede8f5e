/*
 * Checks the mount-table helpers. They parse mountinfo-style text into entries with mount point,
 * type and merged options, and find the mount that holds a folder. They also name the cache
 * options a network client lacks, and read a group's read and write access from a binary security
 * descriptor. The descriptor tests build their input bytes with the sid, le and descriptor helpers
 * below, so groupAccessOf must parse exactly the layout those helpers write. The last test checks
 * that a local or missing folder draws no warning and no hidden files.
 */
#include "MountCaches.h"

#include <gtest/gtest.h>

namespace varkel::platform {
namespace {

// The last line is malformed and expected to be skipped, so four entries parse. The escape \040
// stands for a space, and the last two lines mount on the same point.
const char* const kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:35 / /srv/office\\040share rw,nosuid - cifs //fs/office rw,cache=strict,actimeo=1\n"
    "41 22 0:36 / /mnt/docs rw,nosuid,nodev shared:9 - fuse.sshfs varkel@fs:/srv rw,user_id=0,group_id=0\n"
    "42 22 0:37 / /mnt/docs rw - fuse.sshfs varkel@fs:/other rw,user_id=0,group_id=0\n"
    "broken line\n";

TEST(MountCaches, MountsAreReadWithTheirTypeAndOptions) {
    const auto mounts = parseMountInfo(kMountInfo);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].mountPoint, "/srv/office share");
    EXPECT_EQ(mounts[1].type, "cifs");
    // Options are the per-mount list before the dash followed by the super options after type and
    // source. That is why rw appears twice: duplicates are kept.
    const std::vector<std::string> options{"rw", "nosuid", "rw", "cache=strict", "actimeo=1"};
    EXPECT_EQ(mounts[1].options, options);
}

TEST(MountCaches, AFolderBelongsToTheDeepestLatestMountAboveIt) {
    const auto mounts = parseMountInfo(kMountInfo);
    // A mount holds a folder only at a path boundary. So /srv/office share does not hold
    // /srv/office sharex, which falls to the root mount, and /srv/office alone also falls to root.
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/office share/Docs", "/srv/office share"},
        {"/srv/office", "/"},
        {"/srv/office sharex", "/"},
        {"/mnt/docs", "/mnt/docs"},
        {"/home/me", "/"},
    };
    for (const auto& [folder, mountPoint] : cases) {
        const MountEntry* m = mountHolding(mounts, folder);
        ASSERT_NE(m, nullptr) << folder;
        EXPECT_EQ(m->mountPoint, mountPoint) << folder;
    }
    EXPECT_EQ(mountHolding(mounts, "/mnt/docs/x")->options.back(), "group_id=0");
    // Both lines for /mnt/docs end in group_id=0, so only this address comparison shows that the
    // later line wins.
    EXPECT_EQ(mountHolding(mounts, "/mnt/docs/x"), &mounts[3]);  // the later mount on /mnt/docs
    // An empty table holds nothing and gives nullptr.
    EXPECT_EQ(mountHolding({}, "/x"), nullptr);
}

// Whenever anything is lacking, the expected text is the whole fix string, not only the lacking
// part. For fuse.sshfs, attr_timeout=0.0 counts as zero, negative_timeout may be absent but not
// nonzero, and a later repeat of an option overrides an earlier one. For smb3, acregmax=0 together
// with acdirmax=0 is accepted in place of actimeo=0, but acregmax=0 alone is not.
TEST(MountCaches, OnlyClientsThatCacheAreNamedWithTheOptionsTheyLack) {
    const std::string sftpFix = "dir_cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0";
    const std::string smbFix = "cache=none,actimeo=0";
    struct Case {
        const char* type;
        std::vector<std::string> options;
        std::string missing;
    } cases[] = {
        {"fuse.sshfs", {"idmap=none"}, sftpFix},
        {"fuse.sshfs", {"dir_cache=no", "attr_timeout=0", "entry_timeout=0", "negative_timeout=0"}, ""},
        {"fuse.sshfs", {"dir_cache=no", "attr_timeout=0.0", "entry_timeout=0"}, ""},
        {"fuse.sshfs", {"dir_cache=no", "attr_timeout=0", "entry_timeout=1"}, sftpFix},
        {"fuse.sshfs", {"dir_cache=no", "attr_timeout=0", "entry_timeout=0", "negative_timeout=5"}, sftpFix},
        {"fuse.sshfs", {"dir_cache=yes", "attr_timeout=0", "entry_timeout=0", "dir_cache=no"}, ""},
        {"fuse.sshfs", {"dir_cache=no", "attr_timeout=0", "entry_timeout=0", "dir_cache=yes"}, sftpFix},
        {"fuse.sshfs", {"attr_timeout=0", "entry_timeout=0"}, sftpFix},
        {"cifs", {"rw", "cache=strict", "actimeo=1"}, smbFix},
        {"cifs", {"rw", "cache=none", "actimeo=1"}, smbFix},
        {"cifs", {"rw", "cache=none", "actimeo=0"}, ""},
        {"smb3", {"cache=none", "acregmax=0", "acdirmax=0"}, ""},
        {"smb3", {"cache=none", "acregmax=0"}, smbFix},
        {"ext4", {"rw"}, ""},
        {"nfs4", {"rw"}, ""},
    };
    for (const Case& c : cases) {
        std::string all;
        // The options joined with spaces serve only to label a failing case.
        for (const auto& o : c.options) all += o + " ";
        EXPECT_EQ(missingCacheOptions(c.type, c.options), c.missing) << c.type << " " << all;
    }
}

// Security descriptors as an SMB server hands them out: a group, and the access entries.
std::string sid(uint8_t authority, std::vector<uint32_t> subs) {
    // Eight header bytes: 1, the count of sub-values, then a six-byte authority with only its last
    // byte set. Each sub-value follows as four little-endian bytes, so sid(22, {1, 1001}) is 16
    // bytes long.
    std::string out{char(1), char(subs.size()), 0, 0, 0, 0, 0, char(authority)};
    for (uint32_t s : subs)
        for (int b = 0; b < 4; ++b) out += char(s >> (8 * b));
    return out;
}
// Writes value as the given number of little-endian bytes, dropping any higher bytes.
std::string le(uint32_t value, int bytes) {
    std::string out;
    for (int b = 0; b < bytes; ++b) out += char(value >> (8 * b));
    return out;
}
struct Ace {
    uint8_t type;  // 0 allowed, 1 denied
    uint8_t flags;
    uint32_t mask;
    std::string sid;
};
// A four-byte header and four four-byte offsets come first, so the owner always starts at 20,
// followed by group and list.
std::string descriptor(const std::string& group, const std::vector<Ace>& aces, bool withList = true) {
    std::string list;
    for (const Ace& a : aces)
        list += char(a.type) + std::string(1, char(a.flags)) + le(8 + a.sid.size(), 2) + le(a.mask, 4) + a.sid;
    // List header: bytes 2 and 0, a two-byte total size that includes these eight header bytes, a
    // two-byte entry count and two zero bytes.
    list = std::string{2, 0} + le(8 + list.size(), 2) + le(aces.size(), 2) + std::string(2, '\0') + list;
    const std::string owner = sid(22, {1, 1001});
    // With 16-byte owner and group SIDs, the group starts at 36 and the list at 52.
    const size_t ownerAt = 20, groupAt = ownerAt + owner.size(), listAt = groupAt + group.size();
    // The third offset is always 0. Without a list the fourth is 0 as well, and no list bytes
    // follow.
    return std::string{1, 0, 4, char(0x80)} + le(ownerAt, 4) + le(groupAt, 4) + le(0, 4) +
           le(withList ? listAt : 0, 4) + owner + group + (withList ? list : "");
}

// Entries for another SID grant nothing, and an entry for the everyone SID counts. A deny placed
// before the allow takes writing away, while one placed after it does not. A descriptor without a
// list grants both.
TEST(MountCaches, TheGroupsAccessIsReadFromTheServersDescriptor) {
    const std::string group = sid(22, {2, 1001});
    const std::string other = sid(22, {2, 1005});
    const std::string everyone = sid(1, {0});
    const uint32_t rw = 0x12019f, r = 0x120089;
    struct Case {
        const char* what;
        std::string sd;
        bool reads, writes;
    } cases[] = {
        {"read and write",
         descriptor(group, {{0, 0, 0x1f01ff, sid(22, {1, 1001})}, {0, 0, rw, group}, {0, 0, 0, everyone}}), true, true},
        {"read only", descriptor(group, {{0, 0, r, group}}), true, false},
        {"nothing for the group", descriptor(group, {{0, 0, rw, sid(22, {1, 1001})}}), false, false},
        {"only another group", descriptor(group, {{0, 0, rw, other}}), false, false},
        {"everyone", descriptor(group, {{0, 0, rw, everyone}}), true, true},
        {"denied before allowed", descriptor(group, {{1, 0, 0x2, group}, {0, 0, rw, group}}), true, false},
        {"allowed before denied", descriptor(group, {{0, 0, rw, group}, {1, 0, 0x2, group}}), true, true},
        {"an entry for what is made inside only", descriptor(group, {{0, 0x08 | 0x01, rw, group}}), false, false},
        {"no list at all", descriptor(group, {}, false), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto access = groupAccessOf(c.sd);
        ASSERT_TRUE(access.has_value());
        EXPECT_EQ(access->group, group);
        EXPECT_EQ(access->reads, c.reads);
        EXPECT_EQ(access->writes, c.writes);
    }
    const std::string good = descriptor(group, {{0, 0, rw, group}});
    // The valid descriptor cut to nothing, to ten bytes, or one byte short must each yield no
    // value.
    for (size_t cut : {size_t(0), size_t(10), good.size() - 1})
        EXPECT_FALSE(groupAccessOf(good.substr(0, cut)).has_value()) << "cut at " << cut;
    // Forty 0xff bytes make every offset point far beyond the input, and this too must yield no
    // value.
    EXPECT_FALSE(groupAccessOf(std::string(40, '\xff')).has_value());
}

TEST(MountCaches, ALocalFolderDrawsNoWarning) {
    // A local folder draws an empty warning whether it exists or not.
    EXPECT_EQ(networkFolderCacheWarning("C:\\tmp\\"), "");
    EXPECT_EQ(networkFolderCacheWarning("C:\\no\\such\\folder\\"), "");
    EXPECT_EQ(filesHiddenFromTheGroup("C:\\tmp\\", {"Locked.dat"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace varkel::platform
