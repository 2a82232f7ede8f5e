// Whole files through the cipher: binary mode, text mode and the decrypted-file list.
//
// Files are read and written in large blocks; the result equals the record-wise algorithm
// (1000-byte records through OutputBuffer), and the module's OutputBuffer and OutputRecordNo
// are left as that algorithm leaves them.
#include "Alphabet.h"
#include "BlockPipeline.h"
#include "CipherStream.h"
#include "Command.h"
#include "File.h"
#include "FileWork.h"
#include "Numbers.h"
#include "Operations.h"
#include "VbError.h"
#include "WheelEngine.h"

#include <array>
#include <optional>
#include <vector>

namespace varkel::cipher {
using namespace varkel::platform;

namespace {

constexpr OpenOptions kSecret{.ownerOnly = true};

void processBinaryFile(ModuleState& m, const std::string& cmd, bool decrypt) {
    const FileNames names = splitFileCommand(cmd);
    // Everything needed is checked before the first byte changes.
    const bool inPlace = sameFile(names.input, names.output);
    checkReadable(names.input);
    if (!inPlace) checkWritable(names.output);
    if (decrypt) checkWritable(kDecryptedList);
    PrepareCipher(m, kBinaryMode);
    LoadWheels(m, kBinaryMode);
    CheckResetCopy(m, kBinaryMode);
    m.OutputBuffer.clear();
    m.OutputRecordNo = 0;

    // Read only, unless the work is done in place.
    File input = inPlace ? File(names.input, OpenMode::Random, kDocument) : openInput(names.input);
    std::optional<File> separate;
    if (!inPlace) separate.emplace(names.output, OpenMode::Random, kSecret);
    File& output = separate ? *separate : input;

    const uint64_t length = input.length();
    if (length / kRecordLength > static_cast<uint64_t>(INT32_MAX)) raise(kOverflow, "file too large");
    if (separate && length > kCipherBlock) separate->reserve(length);
    CipherStream stream(m);
    OutputTail tail;
    BlockSteps steps;
    steps.symbolsAreBytes = true;
    steps.read = [&](FileBlock& b) {
        if (input.readAt(b.offset, b.data.data(), b.size) != b.size) raise(kInputPastEnd, names.input);
        b.symbols = b.size;
    };
    // In place as well: the pipeline writes a block only after it has been read.
    steps.write = [&](FileBlock& b) {
        output.writeAt(tail.written(), b.data.data(), b.symbols);
        tail.add(b.data.data(), b.symbols);
    };
    throughCipher(stream, decrypt, length, kCipherBlock, bulkThreads(), steps);
    // A longer file that was there before must not keep its old tail.
    output.truncate(length);
    output.close();
    input.close();
    stream.finish();
    tail.store(m);
    SaveAndResetWheels(m, kBinaryMode);
    if (decrypt) UpdateDecFile(m, names.output);
}

// Text mode: the output is named after the input's first dot.
std::string textOutputName(const std::string& input, const char* suffix) {
    const size_t dot = input.find('.');
    return (dot == std::string::npos ? input : input.substr(0, dot)) + suffix;
}

void processTextFile(ModuleState& m, std::string& cmd, bool decrypt) {
    const std::string input = trimTrailingBlanks(std::string_view(cmd).substr(0, std::min<size_t>(cmd.size(), 50)));
    const std::string output = textOutputName(input, decrypt ? ".dec" : ".enc");
    // The output would be emptied before its input is read.
    if (sameFile(input, output)) raise(kInvalidArgument, "input has the name of its own output");
    // Everything needed is checked before the old output goes.
    checkReadable(input);
    checkWritable(output);
    if (decrypt) checkWritable(kDecryptedList);
    PrepareCipher(m, kTextMode);
    LoadWheels(m, kTextMode);
    CheckResetCopy(m, kTextMode);
    m.OutputBuffer.clear();
    m.OutputRecordNo = 0;
    if (fileExists(output) && fileLength(output) > 0) deleteFile(output);

    File in = openInput(input);
    File out(output, OpenMode::Random, kSecret);
    out.truncate(0);
    const uint64_t length = in.length();
    CipherStream stream(m);
    // Per byte: 0 dropped silently, 1 dropped and counted, 2 kept.
    std::array<uint8_t, 256> fate;
    for (int c = 0; c < 256; ++c) {
        const bool silent = !decrypt && (c == 0 || c == 10 || c == 26);
        fate[c] = silent ? 0 : stream.inAlphabet(static_cast<uint8_t>(c)) ? 2 : 1;
    }
    int64_t dropped = 0;
    OutputTail tail;
    std::vector<uint8_t> lines;  // decryption: the block with its line feeds back
    BlockSteps steps;
    // The filtering and the line ends go with the reading and the writing.
    steps.read = [&](FileBlock& b) {
        if (in.readAt(b.offset, b.data.data(), b.size) != b.size) raise(kInputPastEnd, input);
        // Keep what the alphabet can carry.
        b.symbols = keepTextBytes(b.data.data(), b.size, fate, b.counted);
    };
    steps.write = [&](FileBlock& b) {
        dropped += b.counted;
        if (dropped > INT32_MAX) raise(kOverflow, "error count");
        const uint8_t* result = b.data.data();
        size_t size = b.symbols;
        if (decrypt) {
            // Decryption puts a line feed after every carriage return: at most twice as long.
            lines.resize(2 * b.symbols + 64);
            size = expandLineEnds(result, size, lines.data());
            result = lines.data();
        }
        out.writeAt(tail.written(), result, size);
        tail.add(result, size);
    };
    throughCipher(stream, decrypt, length, kCipherBlock, bulkThreads(), steps);
    const int32_t errors = static_cast<int32_t>(dropped);
    out.close();
    in.close();
    stream.finish();
    tail.store(m);
    if (errors != 0) cmd = " " + std::to_string(errors) + " errors detected";
    SaveAndResetWheels(m, kTextMode);
    if (decrypt) UpdateDecFile(m, output);
}

}  // namespace

void VrkBinaryFileEnc(ModuleState& m, std::string& cmd) { processBinaryFile(m, cmd, false); }
void VrkBinaryFileDec(ModuleState& m, std::string& cmd) { processBinaryFile(m, cmd, true); }
void VrkTextFileEnc(ModuleState& m, std::string& cmd) { processTextFile(m, cmd, false); }
void VrkTextFileDec(ModuleState& m, std::string& cmd) { processTextFile(m, cmd, true); }

void UpdateDecFile(ModuleState&, const std::string& uf) {
    // Whole names are compared, so report.doc is listed even when report.docx is. Records are
    // blank-padded: trailing blanks of the name are no part of it.
    // The list is read in one go: one read per entry made every decryption in a folder of
    // thousands of files cost as many calls into the system as the list has entries.
    RecordFile list(kDecryptedList, 80, kSecret);
    const uint64_t entries = list.length() / 80;
    const std::string name = trimTrailingBlanks(uf);
    bool listed = false;
    for (const std::string& entry : list.getRecords(1, static_cast<size_t>(entries)))
        if (trimTrailingBlanks(entry) == name) listed = true;
    if (!listed) list.put(entries + 1, uf);
    list.close();
}

}  // namespace varkel::cipher
