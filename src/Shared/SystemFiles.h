// The system files that the console and the launchers share: how they are tested, read and
// written. Every file is text, one entry per line, lines ending in CR LF, Windows-1252.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace varkel::shared {

// The largest a system file may be: some 2.5 million documents in Files.dat, far more than any
// installation registers. A larger one is refused (error 75) by every reader.
constexpr uint64_t kLargestList = uint64_t(256) << 20;

// A network-folder path as the programs hold it: the folder with one trailing backslash.
std::string withTrailingBackslash(std::string path);

// The file-present test: opens the file for random access (which creates a missing file
// empty) and takes its length. A file of at least one byte is present; otherwise it is
// reported absent and the (now empty) file is deleted.
bool FilePresent(const std::string& path);

// Whole-list read for display: every comma-separated field of the file (a field ends at a
// comma or the line end, enclosing quotes removed, leading blanks skipped).
std::vector<std::string> readEntries(const std::string& path);
// The entries of a list as the console shows it: the file-present test, then, when the file
// is present, every field; an absent (or empty, now deleted) file gives no entry.
std::vector<std::string> presentEntries(const std::string& path);
// The documents of a list as the console shows them: the file-present test, then, when the
// file is present, every line that is not empty, whole (a name may hold commas and quotes).
std::vector<std::string> presentLines(const std::string& path);
// The first field of the file (network.dat, key.dat).
std::string readFirstEntry(const std::string& path);
// Every whole line of the file, exactly.
std::vector<std::string> readLines(const std::string& path);

// Whole-file replace, one entry per line.
void writeLines(const std::string& path, const std::vector<std::string>& lines);
// Appends one line, or several in one write, creating the file when it is missing.
void appendLine(const std::string& path, std::string_view line);
void appendLines(const std::string& path, const std::vector<std::string>& lines);

enum class Case { Exact, Ignored };
bool sameEntry(std::string_view a, std::string_view b, Case rule);

// Entries of a list looked up by hash, under one rule of letter case: built once per read of a
// list, so that checking many documents against a long list costs one pass over it, not one
// per document.
class EntrySet {
public:
    explicit EntrySet(Case rule);
    EntrySet(Case rule, const std::vector<std::string>& entries);
    bool contains(std::string_view entry) const {
        // Most lines of a long list are told apart by their length alone, before any hashing.
        return entry.size() < lengths_.size() && lengths_[entry.size()] && entries_.find(entry) != entries_.end();
    }
    // False when an equal entry is there already.
    bool insert(std::string_view entry);

private:
    // Hashed and compared under the rule, straight from the text looked up (no copy of it).
    struct Hash {
        using is_transparent = void;
        Case rule;
        size_t operator()(std::string_view entry) const;
    };
    struct Equal {
        using is_transparent = void;
        Case rule;
        bool operator()(std::string_view a, std::string_view b) const { return sameEntry(a, b, rule); }
    };
    std::unordered_set<std::string, Hash, Equal> entries_;
    std::vector<bool> lengths_;  // the lengths of the entries held
};

// Calls `each` with every whole line of the file, in order; the view is valid during the call.
// Reads the file once and copies no line.
void forEachLine(const std::string& path, const std::function<void(std::string_view)>& each);
// Whether any whole line of the file equals `entry` (under `rule`); stops at the first match.
bool containsLine(const std::string& path, std::string_view entry, Case rule);
// How a line of the file names `entry`: exactly, only in other letter case, or not at all.
enum class Listed { No, InOtherCase, Exactly };
Listed listedAs(const std::string& path, std::string_view entry);

// How the list file takes the transient file's place.
enum class Replace {
    DeleteAndRename,  // the console: delete the list, give the transient file its name
    CopyOver,         // copy the transient file over the list, delete it
    RenameOver,       // the launcher: rename the transient file over the list in one step, so
                      // a reader sees the old list or the new one, never a part of it
};
// Copies every whole line that equals none of `removed` (case counting) into `transient`,
// then puts the transient file in the list's place.
void rewriteWithout(const std::string& list, const std::string& transient, const std::vector<std::string>& removed,
                    Replace how);

}  // namespace varkel::shared
