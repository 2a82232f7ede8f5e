/*
 * Saves and restores the cycle record as ten CRLF text lines in the working folder. The record
 * holds the step name, document, copy, new-document flag, size, two digests and the three holder
 * fields. `writeCycleRecord` writes a scratch file, syncs it, then replaces the record and syncs
 * the folder, so readers see the old record or the new one. `readCycleRecord` first removes a
 * scratch left by an interrupted write, then parses and validates each line. `noteDocument` and
 * `documentAsRecorded` use `fileDigest` and the file length to tell whether the document changed
 * since the record last noted it.
 */
#include "CycleRecord.h"

#include "File.h"
#include "SystemFiles.h"
#include "VbError.h"

#include <array>
#include <cstdio>

namespace varkel::user {
using namespace varkel::platform;

namespace {

// The record is written under this name first and only renamed into place once complete.
constexpr const char* kRecordScratch = "VrkWin.jnl.tmp";
// Indexed by the `CycleStep` value, so the order must match the enum's six enumerators.
constexpr const char* kStepNames[] = {"locking", "opening", "editing", "encrypting", "written", "unlocking"};
// Seven lines are required; the three holder lines (host, pid, lock time) are read only when
// present.
constexpr size_t kLines = 7;  // and the holder's three, which older records lack

std::string stepName(CycleStep step) { return kStepNames[static_cast<size_t>(step)]; }

// An unknown step name makes the record unreadable and raises rather than guessing a step.
CycleStep stepNamed(const std::string& name) {
    for (size_t i = 0; i < std::size(kStepNames); ++i)
        if (name == kStepNames[i]) return static_cast<CycleStep>(i);
    raise(kInvalidArgument, std::string(kCycleRecordFile) + ": step " + name);
}

// The whole line must be a number: "12x" stops at 2 of 3 characters and "" makes `stoll` throw.
// Both raise naming the field.
int64_t number(const std::string& text, const char* what) {
    try {
        size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {}
    raise(kInvalidArgument, std::string(kCycleRecordFile) + ": " + what + " " + text);
}

}  // namespace

std::string fileDigest(const std::string& winPath) {
    if (!fileExists(winPath)) return {};
    const File file(winPath, OpenMode::Input);
    // FNV-1a offset basis and prime, applied byte by byte over the whole file.
    uint64_t hash = 14695981039346656037ULL;
    // Reads in 1 MiB blocks, so large documents are hashed without being held in memory.
    std::string block(1 << 20, '\0');
    for (uint64_t at = 0;;) {
        // A read of 0 bytes ends the loop at end of file.
        const size_t got = file.readAt(at, block.data(), block.size());
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i) hash = (hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ULL;
        at += got;
    }
    std::array<char, 17> text{};
    // Always 16 lowercase hex digits, zero-padded; 17 with the terminator.
    std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(hash));
    return text.data();
}

bool documentAsRecorded(const CycleRecord& record) {
    // Works on a copy so the caller's record keeps what it last saw.
    CycleRecord now = record;
    noteDocument(now);
    // A missing document matches a record that also noted it missing (size -1, empty digest).
    return now.documentSize == record.documentSize && now.documentDigest == record.documentDigest;
}

void noteDocument(CycleRecord& record) {
    const bool present = fileExists(record.document);
    // Missing is stored as size -1 with an empty digest, distinct from an empty file (0 and the
    // digest of no bytes).
    record.documentSize = present ? static_cast<int64_t>(fileLength(record.document)) : -1;
    record.documentDigest = present ? fileDigest(record.document) : "";
}

void writeCycleRecord(const CycleRecord& record) {
    try {
        // Truncates any scratch and creates it readable by the owner only.
        File out(kRecordScratch, OpenMode::Output, {.ownerOnly = true});
        // Line order is the order `readCycleRecord` parses: step, document, copy, flag, size,
        // document digest, copy digest, host, pid, lock time.
        for (const std::string& line :
             {stepName(record.step), record.document, record.copy, std::string(record.newDocument ? "1" : "0"),
              std::to_string(record.documentSize), record.documentDigest, record.copyDigest, record.holder.host,
              std::to_string(record.holder.pid), std::to_string(record.holder.began)})
            out.append(line + "\r\n");
        // The contents reach the disk before the rename makes them the record.
        out.sync();
        out.close();
    } catch (...) {
        // A full working folder: the old record stays, and no part of the new one.
        try {
            // A failed write removes its partial scratch and rethrows; `kCycleRecordFile` was not
            // yet touched.
            if (fileExists(kRecordScratch)) deleteFile(kRecordScratch);
        } catch (const std::exception&) {}
        throw;
    }
    replaceFile(kRecordScratch, kCycleRecordFile);
    // Syncing the folder makes the rename itself durable.
    syncFolderOf(kCycleRecordFile);
}

std::optional<CycleRecord> readCycleRecord() {
    // A scratch here means a write stopped before its rename; the record on disk is the last
    // complete one.
    if (fileExists(kRecordScratch)) deleteFile(kRecordScratch);  // a rewrite that never took place
    if (!fileExists(kCycleRecordFile)) return std::nullopt;
    const std::vector<std::string> lines = shared::readLines(kCycleRecordFile);
    // A record cut short, with fewer than seven lines, raises instead of yielding defaults.
    if (lines.size() < kLines) raise(kInputPastEnd, kCycleRecordFile);
    CycleRecord record;
    record.step = stepNamed(lines[0]);
    record.document = lines[1];
    record.copy = lines[2];
    // Any value other than "1" reads as not new.
    record.newDocument = lines[3] == "1";
    record.documentSize = number(lines[4], "size");
    record.documentDigest = lines[5];
    record.copyDigest = lines[6];
    // With eight or nine lines the holder stays default (pid 0), as for a record that kept none.
    if (lines.size() >= kLines + 3) {
        record.holder.host = lines[7];
        record.holder.pid = static_cast<int32_t>(number(lines[8], "process"));
        record.holder.began = number(lines[9], "lock time");
    }
    return record;
}

void removeCycleRecord() {
    if (fileExists(kCycleRecordFile)) deleteFile(kCycleRecordFile);
    // The folder is synced even when no record was there.
    syncFolderOf(kCycleRecordFile);
}

}  // namespace varkel::user
