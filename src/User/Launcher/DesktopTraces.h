// What the desktop keeps of a file an application opened: an entry in the user's list of recent
// documents, and thumbnails of its content. For a working copy both outlive the copy, and the
// thumbnails show its plaintext; the launcher removes them once a cycle is over.
#pragma once

#include <cstddef>
#include <filesystem>

namespace varkel::user {

struct DesktopPlaces {
    std::filesystem::path recentList;  // the recent-documents list (recently-used.xbel)
    std::filesystem::path thumbnails;  // the thumbnail cache, one folder a size
    // Where this user's desktop keeps them (XDG_DATA_HOME, XDG_CACHE_HOME, else under HOME).
    static DesktopPlaces ofUser();
};

// Removes the recent-documents entries and the thumbnails of `file` (a host path); how many it
// removed. The list is rewritten whole and renamed into place, and only when it named the file;
// what cannot be read or written is left as it is.
size_t forgetDesktopTraces(const DesktopPlaces& places, const std::filesystem::path& file);

}  // namespace varkel::user
