/*
 * These tests cover whole-file binary and text encryption and decryption through `VrkBinaryFile*`
 * and `VrkTextFile*`. They check round trips at lengths around the 1000-byte record and the cipher
 * block, agreement with the in-memory `CipherStream` and the literal reference machine, in-place
 * versus named output, quoted names, and the Vrkdec.dat list of decrypted names. Error numbers are
 * checked for a missing key file, a bad folder, a full disk and bad text input. A full disk is
 * simulated by a file-size limit in a forked child. Each test runs in a fresh scratch folder with
 * both keys set up from `kKey`, and the wheel state k1.bcr is expected to match its reset copy
 * k1.brs afterwards.
 */
#include "Alphabet.h"
#include "BothKeys.h"
#include "CipherStream.h"
#include "FileWork.h"
#include "LiteralCipher.h"
#include "Module.h"
#include "Operations.h"
#include "TestSupport.h"
#include "VbError.h"

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace varkel::cipher {
namespace {

using test::errorOf;
using test::randomBytes;
using test::readBytes;
using test::writeBytes;
namespace fs = std::filesystem;

class FileOps : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        test::setUpBothKeys(m, kKey);
    }
    void encrypt(std::string cmd) { VrkBinaryFileEnc(m, cmd); }
    void decrypt(std::string cmd) { VrkBinaryFileDec(m, cmd); }
    // The list file is split into 80-byte records with trailing blanks trimmed. An all-blank
    // record becomes an empty name, because npos + 1 wraps to 0.
    std::vector<std::string> decryptedList() {
        std::vector<std::string> names;
        const std::string list = readBytes("Vrkdec.dat");
        for (size_t at = 0; at < list.size(); at += 80) {
            std::string name = list.substr(at, 80);
            name.erase(name.find_last_not_of(' ') + 1);
            names.push_back(name);
        }
        return names;
    }
    static constexpr const char* kKey = "2718281828";
    ModuleState m;
};

TEST_F(FileOps, BinaryFilesRoundTripAtEveryLengthInPlaceAndToANewFile) {
    // Besides the record edges, the lengths include just over 1 MiB and exactly two cipher blocks,
    // to cross block boundaries.
    for (size_t length : {size_t{0}, size_t{1}, size_t{999}, size_t{1000}, size_t{1001}, size_t{3000}, size_t{3500},
                          size_t{(1 << 20) + 5}, 2 * kCipherBlock}) {
        SCOPED_TRACE(length);
        const std::string plain = randomBytes(length, static_cast<uint32_t>(length));
        writeBytes("doc.bin", plain);
        encrypt("doc.bin enc.bin");
        const std::string cipher = readBytes("enc.bin");
        // Binary encryption keeps the length unchanged.
        ASSERT_EQ(cipher.size(), length);
        EXPECT_EQ(readBytes("doc.bin"), plain);
        EXPECT_EQ(m.OutputRecordNo, static_cast<int32_t>(length / 1000));
        // OutputBuffer keeps the last length % 1000 bytes; for 3500 that is the final 500.
        EXPECT_EQ(m.OutputBuffer, cipher.substr(length - length % 1000));
        // In-place encryption gives the same bytes, so each run starts from the reset wheels.
        encrypt("doc.bin");  // in place gives the same bytes
        ASSERT_EQ(readBytes("doc.bin"), cipher);
        decrypt("doc.bin");
        ASSERT_EQ(readBytes("doc.bin"), plain);
        decrypt("enc.bin dec.bin");
        ASSERT_EQ(readBytes("dec.bin"), plain);
        EXPECT_EQ(readBytes("k1.bcr"), readBytes("k1.brs"));
    }
}

TEST_F(FileOps, ADocumentEncryptedInPlaceKeepsItsMode) {
    writeBytes("doc.bin", "shared document");
    // With mode 0640 set first, the in-place rewrite is expected to keep those permission bits.
    ASSERT_EQ(::chmod("doc.bin", 0640), 0);
    encrypt("doc.bin");
    struct stat st {};
    ASSERT_EQ(::stat("doc.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Files of several blocks: each block is read, enciphered and written by turns, also in place.
// The in-memory engine (held to the literal algorithm by the engine tests) gives the expected
// bytes.
TEST_F(FileOps, FilesOfSeveralBlocksMatchTheEngineInMemory) {
    const size_t length = 3 * kCipherBlock + 5;
    const std::string plain = randomBytes(length, 41);
    std::string expected = plain;
    {
        // Working on a copy keeps the fixture's `m` from being advanced by the reference pass.
        ModuleState e = m;
        PrepareCipher(e, kBinaryMode);
        LoadWheels(e, kBinaryMode);
        CipherStream stream(e);
        stream.encipher(reinterpret_cast<uint8_t*>(expected.data()), expected.size());
    }
    writeBytes("doc.bin", plain);
    encrypt("doc.bin enc.bin");
    ASSERT_TRUE(readBytes("enc.bin") == expected);
    encrypt("doc.bin");
    ASSERT_TRUE(readBytes("doc.bin") == expected);
    EXPECT_EQ(m.OutputBuffer, expected.substr(length - length % 1000));
    decrypt("doc.bin");
    EXPECT_TRUE(readBytes("doc.bin") == plain);

    // Text: lines end in CR LF; encryption drops the line feeds, decryption puts them back.
    std::string alphabet = textAlphabet();
    // With CR removed from the alphabet, CR occurs only in the CR LF line ends the loop adds.
    std::erase(alphabet, '\r');
    std::mt19937 rng(42);
    std::string text;
    while (text.size() < length) {
        for (int i = 0; i < 70; ++i) text += alphabet[rng() % alphabet.size()];
        text += "\r\n";
    }
    std::string kept;
    // Line feeds are dropped, as text encryption does.
    for (char c : text)
        if (c != '\n') kept += c;
    {
        ModuleState e = m;
        PrepareCipher(e, kTextMode);
        LoadWheels(e, kTextMode);
        CipherStream stream(e);
        stream.encipher(reinterpret_cast<uint8_t*>(kept.data()), kept.size());
    }
    writeBytes("long.txt", text);
    std::string cmd = "long.txt";
    VrkTextFileEnc(m, cmd);
    // With a single name, the text output name is derived as long.enc.
    ASSERT_TRUE(readBytes("long.enc") == kept);
    cmd = "long.enc";
    VrkTextFileDec(m, cmd);
    EXPECT_TRUE(readBytes("long.dec") == text);
}

TEST_F(FileOps, EncryptionMatchesTheLiteralAlgorithm) {
    const std::string plain = randomBytes(7777, 3);
    writeBytes("doc.bin", plain);
    encrypt("doc.bin");
    auto ref = reference::Machine::fromKey(reference::setUp(kKey, false), false);
    EXPECT_EQ(readBytes("doc.bin"), reference::encipher(ref, plain));
}

TEST_F(FileOps, ALongerOutputFileLosesItsOldTail) {
    writeBytes("doc.bin", "short plaintext");
    writeBytes("out.bin", std::string(5000, 'Z'));
    encrypt("doc.bin out.bin");
    // The old 5000-byte output is cut to the 15 new bytes.
    EXPECT_EQ(fs::file_size("out.bin"), 15u);
    decrypt("out.bin back.bin");
    EXPECT_EQ(readBytes("back.bin"), "short plaintext");
}

TEST_F(FileOps, NamesWithBlanksPassWhenQuoted) {
    fs::create_directory("My Docs");
    writeBytes("My Docs/a b.doc", "quoted name");
    // The unquoted rest after the first name is taken whole as the output name, and a backslash is
    // accepted as the folder separator.
    encrypt("\"My Docs\\a b.doc\" out file.doc");  // the output name may hold blanks anyway
    decrypt("\"out file.doc\" \"plain copy.doc\"");
    EXPECT_EQ(readBytes("plain copy.doc"), "quoted name");
    encrypt("\"My Docs\\a b.doc\"");  // in place
    EXPECT_NE(readBytes("My Docs/a b.doc"), "quoted name");
    writeBytes("in.bin", "x");
    // Trailing blanks are trimmed, so this is one name and an in-place run.
    encrypt("in.bin   ");  // trailing blanks: one name, in place
    EXPECT_FALSE(fs::exists("in.bin  "));
}

TEST_F(FileOps, DecryptionListsEachOutputNameOnce) {
    writeBytes("a.bin", "data");
    decrypt("a.bin report.docx");
    decrypt("a.bin report.docx");
    decrypt("a.bin report.doc");  // a leading part of a listed name is a name of its own
    const std::string longName(90, 'n');
    decrypt("a.bin " + longName);
    // Repeats are listed once, names over 80 characters are cut to 80, and encryption (next) adds
    // nothing.
    EXPECT_EQ(decryptedList(), (std::vector<std::string>{"report.docx", "report.doc", longName.substr(0, 80)}));
    encrypt("a.bin c.bin");
    EXPECT_EQ(decryptedList().size(), 3u);
}

// The records are blank-padded, so trailing blanks cannot make a second entry.
TEST_F(FileOps, TrailingBlanksDoNotMakeASecondListEntry) {
    for (const char* name : {"a.doc  ", "a.doc", "a.doc "}) UpdateDecFile(m, name);
    EXPECT_EQ(readBytes("Vrkdec.dat"), "a.doc" + std::string(75, ' '));
    UpdateDecFile(m, " a.doc");  // leading blanks are part of the name
    EXPECT_EQ(decryptedList(), (std::vector<std::string>{"a.doc", " a.doc"}));
}

// A missing input is expected to give an empty output and to leave an empty file under the input's
// name.
TEST_F(FileOps, MissingInputGivesAnEmptyOutput) {
    encrypt("missing.bin out.bin");
    EXPECT_EQ(fs::file_size("out.bin"), 0u);
    EXPECT_EQ(fs::file_size("missing.bin"), 0u);
}

TEST_F(FileOps, FailureLeavesTheWheelStateAndTheListAlone) {
    writeBytes("doc.bin", "abc");
    fs::remove("k2.bin");
    // Without k2.bin the run fails with 53 before anything is listed or the wheels move.
    EXPECT_EQ(errorOf([&] { decrypt("doc.bin out.bin"); }), 53);
    EXPECT_FALSE(fs::exists("Vrkdec.dat"));
    EXPECT_EQ(readBytes("k1.bcr"), readBytes("k1.brs"));
    std::string cmd = "doc.bin no\\such\\folder\\out.bin";
    // k2.bin is written again so the second call gets past the key and fails on the folder instead
    // (76).
    writeBytes("k2.bin", "20 2\r\n");
    EXPECT_EQ(errorOf([&] { VrkBinaryFileEnc(m, cmd); }), 76);
    EXPECT_EQ(readBytes("doc.bin"), "abc");
}

TEST_F(FileOps, AFullDiskIsReportedAsDiskFull) {
    writeBytes("big.bin", randomBytes(300000, 5));
    const pid_t child = ::fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing
        // the child. The child exits with the error number it caught.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string cmd = "big.bin out.bin";
        ::_exit(errorOf([&] { VrkBinaryFileDec(m, cmd); }));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 61);
    // A decryption that fails on a full disk records no name.
    EXPECT_FALSE(fs::exists("Vrkdec.dat"));
}

// Part-way through a file of several blocks: the blocks before the full disk are written as
// they should be, and the error is the disk's.
TEST_F(FileOps, AFullDiskPartWayThroughAFileKeepsWhatWasWrittenBeforeIt) {
    const std::string plain = randomBytes(3 * kCipherBlock + 5, 6);
    writeBytes("big.bin", plain);
    encrypt("big.bin whole.bin");
    // With room for one and a half blocks, the output should be exactly the first `room` bytes of
    // the full ciphertext.
    const rlim_t room = kCipherBlock + kCipherBlock / 2;
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string cmd = "big.bin out.bin";
        ::_exit(errorOf([&] { VrkBinaryFileEnc(m, cmd); }));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 61);
    EXPECT_TRUE(readBytes("out.bin") == readBytes("whole.bin").substr(0, room));
}

TEST_F(FileOps, TextFilesRoundTripAndNameTheirOutputs) {
    const std::string text = "Dear reader,\r\nthe \xE9t\xE9 report follows.\r\n\r\nEnd.\r\n";
    fs::create_directory("my.docs");
    writeBytes("my.docs/letter.txt", text);
    std::string cmd = "my.docs\\letter.txt";
    VrkTextFileEnc(m, cmd);
    // An unchanged command means no report and no errors.
    EXPECT_EQ(cmd, "my.docs\\letter.txt");                // no errors, no report
    ASSERT_TRUE(fs::exists("my.enc"));                    // the first dot counts, even in a folder name
    // Only the four line feeds are lost, so the 0xE9 bytes are carried.
    EXPECT_EQ(fs::file_size("my.enc"), text.size() - 4);  // the four line feeds
    cmd = "my.enc";
    VrkTextFileDec(m, cmd);
    EXPECT_EQ(readBytes("my.dec"), text);
    EXPECT_EQ(decryptedList(), std::vector<std::string>{"my.dec"});
    writeBytes("README", "plain");
    cmd = "README";
    VrkTextFileEnc(m, cmd);
    // A name without a dot gets .enc appended.
    EXPECT_TRUE(fs::exists("README.enc"));
}

TEST_F(FileOps, TextCharactersOutsideTheAlphabetAreCountedAndDropped) {
    // The tab and byte 128 are counted; NUL, LF and byte 26 are dropped without counting.
    writeBytes("notes.txt", std::string("tab\there\nlone feed\x1a") + '\0' + "\x80!");
    std::string cmd = "notes.txt";
    VrkTextFileEnc(m, cmd);
    EXPECT_EQ(cmd, " 2 errors detected");  // the tab and byte 128; 0, 10 and 26 are dropped silently
    cmd = "notes.enc";
    VrkTextFileDec(m, cmd);
    EXPECT_EQ(readBytes("notes.dec"), "tabherelone feed!");
    // Decryption counts everything outside the alphabet, line feeds included.
    writeBytes("plain.enc", "a\r\nb");
    cmd = "plain.enc";
    VrkTextFileDec(m, cmd);
    EXPECT_EQ(cmd, " 1 errors detected");
}

TEST_F(FileOps, TextInputOfItsOwnOutputNameIsRefused) {
    writeBytes("notes.dec", "precious");
    std::string cmd = "notes.dec";
    // Decrypting notes.dec would write to notes.dec, so the run fails with 5 and the file is kept.
    // The name match ignores case.
    EXPECT_EQ(errorOf([&] { VrkTextFileDec(m, cmd); }), 5);
    EXPECT_EQ(readBytes("notes.dec"), "precious");
    cmd = "NOTES.DEC";
    EXPECT_EQ(errorOf([&] { VrkTextFileDec(m, cmd); }), 5);
    EXPECT_EQ(readBytes("notes.dec"), "precious");
}

TEST_F(FileOps, TextNameIsCutAtFiftyCharactersAndOldOutputIsReplaced) {
    const std::string name = std::string(46, 'a') + ".txt";  // exactly 50 characters
    writeBytes(name, "x\r\n");
    writeBytes(std::string(46, 'a') + ".enc", std::string(3000, 'o'));
    // Everything after the 50th character is ignored. The old 3000-byte output is replaced by the
    // 2 enciphered bytes, x and CR.
    std::string cmd = name + "ignored";
    VrkTextFileEnc(m, cmd);
    EXPECT_EQ(fs::file_size(std::string(46, 'a') + ".enc"), 2u);
}

}  // namespace
}  // namespace varkel::cipher
