#include "SystemFiles.h"

#include "CodePage.h"
#include "File.h"
#include "VbError.h"

#include <algorithm>
#include <cstdint>

namespace varkel::shared {
using namespace varkel::platform;

namespace {

// A reader of a list that is refused, before any of it is read, when it is larger than a list
// can be: anyone who may write the share could otherwise make every reader take gigabytes.
TextReader listReader(const std::string& path) { return TextReader(path, kLargestList); }

}  // namespace

std::string withTrailingBackslash(std::string path) {
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

bool FilePresent(const std::string& path) {
    // Read, not the length: a network client may report a length it cached before another
    // machine wrote the file, and an empty file must not hide a written one.
    if (RecordFile(path, 1).file().holdsData()) return true;
    try {
        deleteFile(path);
    } catch (const VbError& e) {
        if (e.number() != kFileNotFound) throw;  // another program removed it first: absent all the same
    }
    return false;
}

std::vector<std::string> readEntries(const std::string& path) {
    TextReader in = listReader(path);
    std::vector<std::string> entries;
    do {
        entries.push_back(in.inputField());
    } while (!in.eof());
    return entries;
}

std::vector<std::string> presentEntries(const std::string& path) {
    if (!FilePresent(path)) return {};
    return readEntries(path);
}

std::vector<std::string> presentLines(const std::string& path) {
    if (!FilePresent(path)) return {};
    std::vector<std::string> lines;
    forEachLine(path, [&](std::string_view line) {
        if (!line.empty()) lines.emplace_back(line);
    });
    return lines;
}

std::string readFirstEntry(const std::string& path) { return listReader(path).inputField(); }

std::vector<std::string> readLines(const std::string& path) {
    TextReader in = listReader(path);
    std::vector<std::string> lines;
    while (!in.eof()) lines.push_back(in.lineInput());
    return lines;
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    // One write: on a network share each write may cost a round trip to the server.
    std::string text;
    for (const auto& line : lines) text.append(line).append("\r\n");
    TextWriter out(path, OpenMode::Output);
    out.print(text);
    out.close();
}

void appendLine(const std::string& path, std::string_view line) { appendLines(path, {std::string(line)}); }

void appendLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text.append(line).append("\r\n");
    TextWriter out(path, OpenMode::Append);
    out.print(text);
    out.close();
}

bool sameEntry(std::string_view a, std::string_view b, Case rule) {
    return rule == Case::Exact ? a == b : equalsIgnoreCase(a, b);
}

EntrySet::EntrySet(Case rule) : entries_(0, Hash{rule}, Equal{rule}) {}

EntrySet::EntrySet(Case rule, const std::vector<std::string>& entries)
    : entries_(entries.size(), Hash{rule}, Equal{rule}) {
    for (const std::string& entry : entries) insert(entry);
}

bool EntrySet::insert(std::string_view entry) {
    if (entry.size() >= lengths_.size()) lengths_.resize(entry.size() + 1);
    lengths_[entry.size()] = true;
    return entries_.emplace(entry).second;
}

// FNV-1a over the bytes, with letter case folded byte by byte where sameEntry ignores it.
size_t EntrySet::Hash::operator()(std::string_view entry) const {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : entry) {
        const auto byte = static_cast<unsigned char>(c);
        hash = (hash ^ (rule == Case::Exact ? byte : foldCase(byte))) * 0x100000001b3u;
    }
    return static_cast<size_t>(hash);
}

void forEachLine(const std::string& path, const std::function<void(std::string_view)>& each) {
    TextReader in = listReader(path);
    while (!in.eof()) each(in.nextLine());
}

bool containsLine(const std::string& path, std::string_view entry, Case rule) {
    TextReader in = listReader(path);
    while (!in.eof())
        if (sameEntry(in.nextLine(), entry, rule)) return true;
    return false;
}

Listed listedAs(const std::string& path, std::string_view entry) {
    TextReader in = listReader(path);
    Listed listed = Listed::No;
    while (!in.eof()) {
        const std::string_view line = in.nextLine();
        if (line == entry) return Listed::Exactly;
        if (sameEntry(line, entry, Case::Ignored)) listed = Listed::InOtherCase;
    }
    return listed;
}

void rewriteWithout(const std::string& list, const std::string& transient, const std::vector<std::string>& removed,
                    Replace how) {
    const EntrySet gone(Case::Exact, removed);
    {
        TextReader in = listReader(list);
        TextWriter out(transient, OpenMode::Output);
        while (!in.eof()) {
            const std::string line = in.lineInput();
            if (!gone.contains(line)) out.printLine(line);
        }
        out.close();
    }
    if (how == Replace::DeleteAndRename) {
        deleteFile(list);
        renameFile(transient, list);
    } else if (how == Replace::CopyOver) {
        copyFile(transient, list);
        deleteFile(transient);
    } else {
        // The list keeps its mode and group, so that every account of a shared folder can
        // still write it after this one replaced it; a share that keeps no modes is left so.
        try {
            copyAttributes(list, transient);
        } catch (const VbError&) {}
        replaceFile(transient, list);
    }
}

}  // namespace varkel::shared
