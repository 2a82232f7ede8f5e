// Whether a folder lies on a network mount whose client caches hide another machine's change
// to a file for a while. The lists of a shared network folder are only safe where every
// change is seen at once, so the programs warn at start-up about such a mount.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel::platform {

// One mount, as far as it matters here.
struct MountEntry {
    std::filesystem::path mountPoint;
    std::string type;                  // "cifs", "fuse.sshfs", ...
    std::vector<std::string> options;  // the mount's and its file system's options
};

// The mounts of a mountinfo text (/proc/self/mountinfo).
std::vector<MountEntry> parseMountInfo(std::string_view text);
// The mount that holds `folder` (the deepest mount point above it), or null.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::filesystem::path& folder);

// For a network client that caches names and attributes unless told not to: the options that
// make it show every change at once, when `clientOptions` lack one of them. Empty when
// nothing is missing or the type is no such client.
std::string missingCacheOptions(const std::string& type, const std::vector<std::string>& clientOptions);

// What a file's security descriptor (self-relative, as an SMB client reads it from the
// server) lets the descriptor's own group do with its contents, the entries for everyone
// counted too. Nothing when the bytes are no such descriptor.
struct GroupAccess {
    std::string group;  // the group's security identifier, as its bytes
    bool reads = false;
    bool writes = false;
};
std::optional<GroupAccess> groupAccessOf(std::string_view descriptor);

// On an SMB share, where the server's configuration decides every file's mode and group: the
// network folder's files among `names` (its lists) and a file made there now (as a new
// document or list would be) that the folder's own group could not read and write, by what
// the server says; empty elsewhere, or when the server says nothing.
std::vector<std::string> filesHiddenFromTheGroup(std::string_view networkPath, const std::vector<std::string>& names);

// The start-up warning for the network folder (a Windows-style path) when its client caches
// can hide other machines' changes to the lists, naming the mount options that fix it, and,
// on an SMB share, when the server's configuration keeps a list or a new document from the
// users' group; empty when there is nothing to warn about or the client's options cannot be
// seen.
std::string networkFolderCacheWarning(std::string_view networkPath);

}  // namespace varkel::platform
