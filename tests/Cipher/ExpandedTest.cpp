// Expanded files: encryption with fillers and decryption back, in binary and text mode.
#include "BothKeys.h"
#include "Operations.h"
#include "TestSupport.h"
#include "VbError.h"

#include <filesystem>
#include <fstream>

namespace varkel::cipher {
namespace {

namespace fs = std::filesystem;
using Op = void (*)(ModuleState&, std::string&);

// ModeOps bundles, for one mode, the encrypt and decrypt entry points, the key and wheel files the
// tests inspect, and the report each operation returns on success, so one test body can loop over
// both modes.
struct ModeOps {
    const char* name;
    Op enc;
    Op dec;
    const char* numbers;
    const char* state;
    const char* reset;
    const char* encWritten;
    const char* decWritten;
};

// Binary and text differ only in file suffixes and report wording; `state` is compared with its
// `reset` copy after each operation.
const ModeOps kBinary{"binary",
                      VrkBExpandFileEnc,
                      VrkBExpandFileDec,
                      "k5.bin",
                      "k1.bcr",
                      "k1.brs",
                      "Expanded Binary File Written.",
                      "Expanded Binary Decrypted File Written."};
const ModeOps kText{"text",
                    VrkTExpandFileEnc,
                    VrkTExpandFileDec,
                    "k5.txt",
                    "k1.tcr",
                    "k1.trs",
                    "Expanded Text File Written.",
                    "Expanded Text Decrypted File Written."};

// Each test runs in a fresh scratch folder with both keys set up from one digit string, and then
// reads key files such as k5.bin and k1.brs, which it expects to be present.
class ExpandedTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        test::setUpBothKeys(m, "123456789");
    }

    // The operations overwrite their command string with the report, so the command is taken by
    // value and the rewritten copy is returned for direct comparison.
    std::string run(Op op, std::string cmd) {
        op(m, cmd);
        return cmd;
    }

    // N(1..20000) for the key's numbers in `file`.
    std::vector<int16_t> table(const char* file) {
        // A fresh ModuleState makes the table depend on the ten numbers in the file alone, not on
        // anything left in `m`.
        ModuleState t;
        std::ifstream in(file);
        // Only slots 1..10 are read, whitespace-separated; ConvertKeys then fills the rest of the
        // 1-based table from them.
        for (int i = 1; i <= 10; ++i) in >> t.ExpansionNumbers[i];
        ConvertKeys(t);
        return t.ExpansionNumbers;
    }

    // Each symbol is followed by N(k) fillers. If N[1..3] were 8, 9 and 10, three symbols would
    // give 3 + 27 = 30 bytes.
    size_t expandedSize(const char* numbers, size_t symbols) {
        const auto N = table(numbers);
        size_t size = symbols;
        // `i % 20000 + 1` wraps the 0-based symbol index into the 1-based table, so symbol 20000
        // reuses N[1].
        for (size_t i = 0; i < symbols; ++i) size += static_cast<size_t>(N[i % 20000 + 1]);
        return size;
    }

    // The wheel state file must match its reset copy byte for byte, so each file run is expected
    // to leave the stored wheels as they were at the start.
    bool stateIsReset(const ModeOps& mode) { return test::readBytes(mode.state) == test::readBytes(mode.reset); }

    ModuleState m;
};

TEST_F(ExpandedTest, BinaryRoundTripForSeveralLengths) {
    // The lengths straddle the 1000-byte record: empty, one byte, one short, exact, one over, and
    // several records plus a remainder.
    for (size_t length : {size_t{0}, size_t{1}, size_t{999}, size_t{1000}, size_t{1001}, size_t{4321}}) {
        SCOPED_TRACE(length);
        // Seeding with the length gives each length its own reproducible content.
        const std::string plain = test::randomBytes(length, static_cast<uint32_t>(length));
        test::writeBytes("plain.bin", plain);
        EXPECT_EQ(run(kBinary.enc, "plain.bin exp.bin"), kBinary.encWritten);
        const std::string expanded = test::readBytes("exp.bin");
        EXPECT_EQ(expanded.size(), expandedSize("k5.bin", length));
        // OutputRecordNo counts whole 1000-byte records and OutputBuffer keeps the partial tail.
        // An expanded size of 2500 would give 2 records and the last 500 bytes in the buffer.
        EXPECT_EQ(m.OutputRecordNo, static_cast<int32_t>(expanded.size() / 1000));
        EXPECT_EQ(m.OutputBuffer, expanded.substr(expanded.size() / 1000 * 1000));
        // Encrypting to a named output must leave the input untouched.
        EXPECT_EQ(test::readBytes("plain.bin"), plain);
        EXPECT_TRUE(stateIsReset(kBinary));

        EXPECT_EQ(run(kBinary.dec, "exp.bin back.bin"), kBinary.decWritten);
        EXPECT_EQ(test::readBytes("back.bin"), plain);
        // After decryption the record count follows the plaintext length and nothing is left
        // buffered.
        EXPECT_EQ(m.OutputRecordNo, static_cast<int32_t>(length / 1000));
        EXPECT_TRUE(m.OutputBuffer.empty());
        EXPECT_TRUE(stateIsReset(kBinary));
        // conv.enc is scratch that must not outlive the decryption.
        EXPECT_FALSE(fs::exists("conv.enc"));
        // The decrypted output is expected to be readable and writable by its owner only.
        EXPECT_EQ(fs::status("back.bin").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        fs::remove("back.bin");
    }
}

// The file format worked out step by step with the single cipher step: each symbol with the
// full pass count, then N(k) fillers (byte 57, or text position 34 "h") with one pass each.
TEST_F(ExpandedTest, FormatMatchesSingleStepsWithOnePassFillers) {
    // Each case pairs a mode with its cipher-mode constant and the filler symbol that mode pads
    // with.
    struct Case {
        const ModeOps* mode;
        int cipherMode;
        char filler;
    };
    for (const Case& c : {Case{&kBinary, kBinaryMode, '9'}, Case{&kText, kTextMode, 'h'}}) {
        SCOPED_TRACE(c.mode->name);
        const std::string plain = "Fillers follow each symbol.";
        test::writeBytes("plain.txt", plain);
        run(c.mode->enc, "plain.txt exp.txt");

        const auto N = table(c.mode->numbers);
        // `s` starts from m's master table and is prepared and loaded for the same cipher mode, so
        // replaying single steps should reproduce the file.
        ModuleState s;
        s.MasterTable = m.MasterTable;
        PrepareCipher(s, c.cipherMode);
        LoadWheels(s, c.cipherMode);
        std::string expected;
        // The wheel state in `s` carries over from call to call, so the steps must come in the
        // same order as the file's bytes.
        const auto step = [&](char symbol, int16_t counter) {
            s.CurrentSymbol.assign(1, symbol);
            s.PassCounter = counter;
            VrkDoEnc(s);
            expected += s.CurrentSymbol;
        };
        for (size_t i = 0; i < plain.size(); ++i) {
            step(plain[i], 0);
            // Symbol i (0-based) is followed by N(i+1) fillers. The 27-symbol text stays far below
            // the table's 20000-entry wrap.
            for (int f = 0; f < N[i + 1]; ++f) step(c.filler, static_cast<int16_t>(s.PassCount - 1));
        }
        EXPECT_EQ(test::readBytes("exp.txt"), expected);
    }
}

// Two runs on the same input must give identical bytes, so nothing carries over between runs.
TEST_F(ExpandedTest, ExpandedFileDependsOnKeyAndHidesPlaintext) {
    const std::string plain(2000, 'A');
    test::writeBytes("plain.bin", plain);
    run(kBinary.enc, "plain.bin one.bin");
    run(kBinary.enc, "plain.bin two.bin");
    EXPECT_EQ(test::readBytes("one.bin"), test::readBytes("two.bin"));
    const std::string expanded = test::readBytes("one.bin");
    // 2000 copies of one letter would show up as long runs if plaintext or fillers came through
    // unchanged. Runs of 20 of the letter or of the binary filler '9' are expected to be absent.
    EXPECT_EQ(expanded.find(std::string(20, 'A')), std::string::npos);
    EXPECT_EQ(expanded.find(std::string(20, '9')), std::string::npos);
}

TEST_F(ExpandedTest, TextRoundTripDropsWhatTheAlphabetCannotCarry) {
    const std::string body = "Dear Sir,\r\nthe price is 12.50$ (net).\r\n\"Quoted\" line_two`\r\n";
    struct Case {
        std::string plain;
        std::string back;
    };
    // In the fourth case, line feed, byte 26, NUL, tab and byte 128 are dropped, and the lone CR
    // comes back as CR LF.
    const Case cases[] = {
        {"", ""},
        {"x", "x"},
        {body, body},
        {std::string("a\nb\x1A"
                     "c") +
             '\0' +
             "d\te\x80"
             "f\r",
         "abcdef\r\n"},
        {std::string(333, 'q') + body + std::string(2000, 'Z'), std::string(333, 'q') + body + std::string(2000, 'Z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain.size());
        test::writeBytes("note.txt", c.plain);
        EXPECT_EQ(run(kText.enc, "note.txt note.exp"), kText.encWritten);
        size_t kept = 0;
        // The symbols actually enciphered are the expected output minus its line feeds, because
        // decryption restores a line feed after each CR.
        for (char ch : c.back) kept += ch != '\n';
        EXPECT_EQ(fs::file_size("note.exp"), expandedSize("k5.txt", kept));
        EXPECT_TRUE(stateIsReset(kText));
        EXPECT_EQ(run(kText.dec, "note.exp note.out"), kText.decWritten);
        EXPECT_EQ(test::readBytes("note.out"), c.back);
        EXPECT_TRUE(stateIsReset(kText));
        fs::remove("note.out");
    }
}

TEST_F(ExpandedTest, ReplaceModeAndOutputNames) {
    for (const ModeOps* mode : {&kBinary, &kText}) {
        SCOPED_TRACE(mode->name);
        const std::string plain = "Plain words\r\nand more 2024.\r\n";
        test::writeBytes("doc.txt", plain);
        // A single name means replace mode: the expanded file takes the input's place.
        EXPECT_EQ(run(mode->enc, "doc.txt"), "Original File Replaced with Expanded File.");
        EXPECT_GT(fs::file_size("doc.txt"), plain.size());
        // expand.dat is the scratch file used in replace mode and must be gone afterwards.
        EXPECT_FALSE(fs::exists("expand.dat"));
        EXPECT_EQ(run(mode->dec, "doc.txt"), "Original File Replaced with Decrypted File.");
        EXPECT_EQ(test::readBytes("doc.txt"), plain);
        EXPECT_FALSE(fs::exists("expand.dat"));

        // A number as word 2 is no name: replace mode. A name that looks like a number is a name.
        EXPECT_EQ(run(mode->enc, "doc.txt 7"), "Original File Replaced with Expanded File.");
        EXPECT_FALSE(fs::exists("7"));
        // A second word made of digits and a dot is taken as a name, so doc.txt stays expanded and
        // the plaintext goes to that file.
        EXPECT_EQ(run(mode->dec, "doc.txt 2024.bin"), mode->decWritten);
        EXPECT_EQ(test::readBytes("2024.bin"), plain);
        EXPECT_GT(fs::file_size("doc.txt"), plain.size());

        // A quoted input name may hold blanks; naming the input as output replaces it.
        test::writeBytes("my doc.txt", plain);
        // Giving the input's own name as the output also counts as replacing it.
        EXPECT_EQ(run(mode->enc, "\"my doc.txt\" \"my doc.txt\""), "Original File Replaced with Expanded File.");
        EXPECT_EQ(run(mode->dec, "\"my doc.txt\" out.txt"), mode->decWritten);
        EXPECT_EQ(test::readBytes("out.txt"), plain);
        EXPECT_TRUE(stateIsReset(*mode));
        fs::remove("2024.bin");
        fs::remove("out.txt");
    }
}

TEST_F(ExpandedTest, BadNumbersAreReportedAndNoFileIsTouched) {
    for (const ModeOps* mode : {&kBinary, &kText}) {
        SCOPED_TRACE(mode->name);
        const std::string good = test::readBytes(mode->numbers);
        // Only the third (100) and seventh (-1) numbers are rejected. The report lists their
        // 1-based positions, and it comes before any file is opened.
        test::writeBytes(mode->numbers, "8\r\n9\r\n100\r\n10\r\n11\r\n12\r\n-1\r\n13\r\n14\r\n20\r\n");
        test::writeBytes("doc.txt", "abc");
        test::writeBytes("out.txt", "old");
        for (Op op : {mode->enc, mode->dec}) {
            EXPECT_EQ(run(op, "doc.txt out.txt"), "Error - Bad Numbers #3#7");
            EXPECT_EQ(run(op, "doc.txt"), "Error - Bad Numbers #3#7");
            EXPECT_EQ(test::readBytes("doc.txt"), "abc");
            EXPECT_EQ(test::readBytes("out.txt"), "old");
            EXPECT_FALSE(fs::exists("expand.dat"));
            EXPECT_FALSE(fs::exists("conv.enc"));
        }
        // The good numbers are put back so the file again holds the key's own values.
        test::writeBytes(mode->numbers, good);
    }
}

TEST_F(ExpandedTest, LeftoverScratchFileIsRemovedFirst) {
    const std::string plain = test::randomBytes(1500, 21);
    test::writeBytes("plain.bin", plain);
    run(kBinary.enc, "plain.bin exp.bin");
    // A leftover conv.enc of 9000 random bytes must not leak into the output. The decryption
    // removes it before it uses that name.
    test::writeBytes("conv.enc", test::randomBytes(9000, 22));
    EXPECT_EQ(run(kBinary.dec, "exp.bin back.bin"), kBinary.decWritten);
    EXPECT_EQ(test::readBytes("back.bin"), plain);
    EXPECT_FALSE(fs::exists("conv.enc"));
}

TEST_F(ExpandedTest, FailureLeavesWheelStateAtItsReset) {
    test::writeBytes("note.txt", std::string(50, 'k'));
    run(kText.enc, "note.txt note.exp");
    // Put a byte outside the text alphabet at the third real symbol.
    const auto N = table("k5.txt");
    std::string expanded = test::readBytes("note.exp");
    // Real symbol 0 sits at 0, symbol 1 at N[1] + 1, and symbol 2 after symbol 1's N[2] fillers,
    // at N[1] + N[2] + 2.
    expanded[static_cast<size_t>(N[1] + 1 + N[2] + 1)] = '\x80';
    test::writeBytes("note.exp", expanded);
    try {
        run(kText.dec, "note.exp note.out");
        FAIL() << "decryption accepted a symbol outside the alphabet";
    } catch (const platform::VbError& e) {
        // A byte outside the text alphabet is reported as error 5, and the wheels are still reset
        // afterwards.
        EXPECT_EQ(e.number(), 5);
    }
    EXPECT_TRUE(stateIsReset(kText));
}

// A decryption that fails far into the file keeps the whole records it wrote before.
TEST_F(ExpandedTest, FailureKeepsTheRecordsWrittenBefore) {
    // Lines of 18 bytes (17 symbols plus a line feed) repeat until 3000 bytes are reached: 167
    // lines, 3006 bytes.
    std::string plain;
    while (plain.size() < 3000) plain += "one line of text\r\n";
    test::writeBytes("note.txt", plain);
    run(kText.enc, "note.txt note.exp");
    const auto N = table("k5.txt");
    struct Case {
        size_t failing;  // 0-based real symbol that is spoiled
        size_t kept;     // output bytes that stay
    };
    // 1100 symbols give 1100 + 64 line feeds: one record. 999 symbols give 1058 bytes.
    for (const Case c : {Case{1100, 1000}, Case{999, 1000}, Case{900, 0}, Case{0, 0}}) {
        std::string expanded = test::readBytes("note.exp");
        size_t at = c.failing;
        // Real symbol k lies after k earlier symbols and their fillers N[1..k]. For k = 0 that is
        // offset 0.
        for (size_t k = 1; k <= c.failing; ++k) at += static_cast<size_t>(N[k]);
        expanded[at] = '\x80';
        test::writeBytes("spoilt.exp", expanded);
        EXPECT_EQ(test::errorOf([&] { run(kText.dec, "spoilt.exp note.out"); }), 5) << c.failing;
        // With 900 good symbols, 52 line feeds make 952 bytes, short of a record, so nothing
        // stays.
        EXPECT_EQ(test::readBytes("note.out"), plain.substr(0, c.kept)) << c.failing;
        EXPECT_TRUE(stateIsReset(kText));
        fs::remove("note.out");
        // Replacing the input, the part written is scratch: it is wiped, the input stays.
        EXPECT_EQ(test::errorOf([&] { run(kText.dec, "spoilt.exp"); }), 5) << c.failing;
        EXPECT_EQ(test::readBytes("spoilt.exp"), expanded);
        EXPECT_FALSE(fs::exists("expand.dat"));
        // The failed replace run must not add the input's name to the decrypted-names list.
        EXPECT_FALSE(fs::exists("Vrkdec.dat"));
    }
}

TEST_F(ExpandedTest, DecryptionRecordsThePlaintextName) {
    test::writeBytes("doc.bin", test::randomBytes(500, 4));
    run(VrkBExpandFileEnc, "doc.bin");
    run(VrkBExpandFileDec, "doc.bin plain.bin");
    run(VrkBExpandFileDec, "doc.bin");  // replace mode: the input now holds the plaintext
    // Vrkdec.dat holds one 80-byte blank-padded record per name. Replace mode records the input's
    // name, here after the earlier plain.bin.
    EXPECT_EQ(test::readBytes("Vrkdec.dat"), "plain.bin" + std::string(71, ' ') + "doc.bin" + std::string(73, ' '));
}

}  // namespace
}  // namespace varkel::cipher
