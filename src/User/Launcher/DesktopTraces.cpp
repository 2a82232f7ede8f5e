/*
 * Removes the traces a file leaves in the Linux desktop's recently-used list and thumbnail cache.
 * `DesktopPlaces::ofUser` finds both places from the XDG variables or the home folder.
 * `forgetDesktopTraces` computes the file's URI once and passes it to both removals. The recent
 * list is edited as text and replaced through a scratch file beside it; each thumbnail is removed
 * under the MD5 of the same URI. Each returns how many traces it removed, and failures are counted
 * as nothing removed.
 */
#include "DesktopTraces.h"

#include <QCryptographicHash>
#include <QString>
#include <QUrl>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace varkel::user {
namespace fs = std::filesystem;

namespace {

// The variable is used only when it holds an absolute path. Unset, empty or relative values fall
// back to HOME/underHome, or to "/" without HOME.
fs::path fromEnvironment(const char* variable, const char* underHome) {
    if (const char* set = std::getenv(variable); set != nullptr && *set == '/') return set;
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/") / underHome;
}

// The file's URI as the desktop writes it: every byte beyond the unreserved ones escaped.
std::string uriOf(const fs::path& file) {
    // `FullyEncoded` gives the percent-escaped form, so the text matches the href bytes and the
    // MD5 input.
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded).toStdString();
}

// Removes every <bookmark> element whose href is `uri` from the list's text; how many.
size_t removeBookmarks(std::string& text, const std::string& uri) {
    // The closing quote is part of the pattern, so removing ".../a.txt" leaves ".../a.txt.bak"
    // alone.
    const std::string start = "<bookmark href=\"" + uri + "\"";
    size_t removed = 0;
    // Searches from the start each time, because the text before `at` has just been shortened.
    for (size_t at; (at = text.find(start)) != std::string::npos;) {
        const size_t close = text.find("</bookmark>", at);
        const size_t selfClosed = text.find("/>", at);
        const size_t open = text.find('>', at);
        size_t end = std::string::npos;
        // Self-closed only when the first '>' after the start is the one of "/>". Otherwise the
        // element runs to the next "</bookmark>".
        if (selfClosed != std::string::npos && selfClosed + 1 == open) {
            end = selfClosed + 2;
        } else if (close != std::string::npos) {
            end = close + std::string("</bookmark>").size();
        }
        if (end == std::string::npos) break;  // not well formed: left as it is
        size_t from = at;
        while (from > 0 && (text[from - 1] == ' ' || text[from - 1] == '\t')) --from;
        if (end < text.size() && text[end] == '\n') ++end;
        text.erase(from, end - from);
        ++removed;
    }
    return removed;
}

size_t forgetRecent(const fs::path& list, const std::string& uri) {
    std::ifstream in(list, std::ios::binary);
    // No list, or one that cannot be opened, counts as nothing removed.
    if (!in) return 0;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const size_t removed = removeBookmarks(text, uri);
    // When nothing matched, the list is not rewritten.
    if (removed == 0) return 0;
    // The scratch sits beside the list so the rename stays within one file system.
    const fs::path scratch = list.string() + ".vrk-scratch";
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed write leaves the list as it was and removes the scratch.
        if (!out.flush()) {
            std::error_code ec;
            fs::remove(scratch, ec);
            return 0;
        }
    }
    ::chmod(scratch.c_str(), 0600);
    std::error_code ec;
    // The rename replaces the list in one step; if it fails the scratch is removed and 0 reported.
    fs::rename(scratch, list, ec);
    if (ec) fs::remove(scratch, ec);
    return ec ? 0 : removed;
}

// The thumbnails are named by the MD5 of the file's URI, in a folder a size (and a folder an
// application under fail/).
size_t forgetThumbnails(const fs::path& cache, const std::string& uri) {
    // The MD5 of the URI as lowercase hex, plus ".png".
    const std::string name =
        QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex().toStdString() +
        ".png";
    size_t removed = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
        // Only folders at depth 0 (the size folders) and depth 1 (the folders under fail/) are
        // looked in.
        if (it.depth() > 1 || !it->is_directory(ec)) continue;
        // `remove` is true only when the thumbnail existed, so the count is of files actually
        // removed.
        if (fs::remove(it->path() / name, ec)) ++removed;
    }
    return removed;
}

}  // namespace

DesktopPlaces DesktopPlaces::ofUser() {
    return {fromEnvironment("XDG_DATA_HOME", ".local/share") / "recently-used.xbel",
            fromEnvironment("XDG_CACHE_HOME", ".cache") / "thumbnails"};
}

size_t forgetDesktopTraces(const DesktopPlaces& places, const fs::path& file) {
    const std::string uri = uriOf(file);
    // The sum of both removals; 0 means neither place held a trace of the file.
    return forgetRecent(places.recentList, uri) + forgetThumbnails(places.thumbnails, uri);
}

}  // namespace varkel::user
