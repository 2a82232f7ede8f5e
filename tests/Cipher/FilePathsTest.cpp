// Whole-file operations on every kernel this machine can run, against the literal reference:
// binary files to a new file and in place, text files, and files large enough for the cores
// to share.
#include "BothKeys.h"
#include "CipherStream.h"
#include "LiteralCipher.h"
#include "Module.h"
#include "Operations.h"
#include "TestSupport.h"
#include "WheelEngine.h"

namespace varkel::cipher {
namespace {

using test::randomBytes;
using test::readBytes;
using test::writeBytes;

// Each test runs once per kernel path. SetUp forces the path, skips when this machine cannot run
// it, and only then sets up both key sets in m from kKey. TearDown puts the path back to Auto.
class FilesOnEachPath : public test::ScratchFolder, public ::testing::WithParamInterface<EnginePath> {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        // A false return means the kernel is unavailable here, so the case is skipped rather than
        // failed.
        if (!setEnginePath(GetParam())) GTEST_SKIP() << enginePathName(GetParam()) << " is not supported here";
        test::setUpBothKeys(m, kKey);
    }
    void TearDown() override {
        // Resetting to Auto keeps a forced kernel from carrying over into tests outside this
        // suite.
        setEnginePath(EnginePath::Auto);
        ScratchFolder::TearDown();
    }
    // The command is taken by value because each operation may rewrite the string it is given. The
    // text test below shows that rewrite. The caller's literal is never touched.
    void run(void (*op)(ModuleState&, std::string&), std::string cmd) { op(m, cmd); }
    static constexpr const char* kKey = "3141592653";
    ModuleState m;
};

TEST_P(FilesOnEachPath, BinaryFilesMatchTheLiteralAlgorithm) {
    const auto key = reference::setUp(kKey, false);
    // The lengths are 0, then either side of 64 and of 1000, then one length past several whole
    // thousands.
    for (size_t length : {0, 1, 63, 64, 65, 999, 1000, 1001, 20007}) {
        SCOPED_TRACE(length);
        // The seed is the length plus one, so each length gets its own content and no seed is 0.
        const std::string plain = randomBytes(length, static_cast<uint32_t>(length) + 1);
        // The machine is built fresh from the key for each length, so every file is checked from
        // the key's starting state.
        auto machine = reference::Machine::fromKey(key, false);
        const std::string cipher = reference::encipher(machine, plain);
        writeBytes("doc.bin", plain);
        // Encrypts once to a new file, then again in place over doc.bin. Both results must equal
        // the reference cipher.
        run(VrkBinaryFileEnc, "doc.bin enc.bin");
        EXPECT_EQ(readBytes("enc.bin"), cipher);
        run(VrkBinaryFileEnc, "doc.bin");
        EXPECT_EQ(readBytes("doc.bin"), cipher);
        // Decrypts the same way: first to a new file, then in place, each back to the original
        // plaintext.
        run(VrkBinaryFileDec, "enc.bin dec.bin");
        EXPECT_EQ(readBytes("dec.bin"), plain);
        run(VrkBinaryFileDec, "doc.bin");
        EXPECT_EQ(readBytes("doc.bin"), plain);
        // After the in-place decrypt, OutputBuffer holds only the bytes past the last whole
        // thousand. For length 20007 that is substr(20000), the last 7 bytes. For 1000 it is
        // empty. For 999 it is all 999 bytes.
        EXPECT_EQ(m.OutputBuffer, plain.substr(length - length % 1000));
        // The outputs are removed so the next length cannot pass on a file left from this one.
        std::remove("enc.bin");
        std::remove("dec.bin");
    }
}

TEST_P(FilesOnEachPath, TextFilesMatchTheLiteralAlgorithm) {
    // Lines with CR LF, and bytes that are dropped: silently (0, 10, 26) or counted (tab, 255).
    std::string plain;
    // A fixed seed makes the same 30000-byte text on every run.
    std::mt19937 rng(5);
    const std::string alphabet = reference::textAlphabet();
    while (plain.size() < 30000) {
        // Kinds 0 to 3 each add one special byte with 1% odds, and kinds 4 to 7 add a bare LF.
        // Every other kind adds an alphabet character, and kinds 8 to 10 also append CR LF after
        // it.
        const int kind = static_cast<int>(rng() % 100);
        plain += kind == 0   ? '\t'
                 : kind == 1 ? '\0'
                 : kind == 2 ? '\x1a'
                 : kind == 3 ? '\xff'
                 : kind < 8  ? '\n'
                             : alphabet[rng() % alphabet.size()];
        if (kind >= 8 && kind < 11) plain += "\r\n";
    }
    std::string kept;
    // kept is what the reference enciphers. It drops NUL, LF and 0x1A, plus every byte the text
    // alphabet lacks.
    for (char c : plain)
        if (c != '\0' && c != '\n' && c != '\x1a' && alphabet.find(c) != std::string::npos) kept += c;
    const auto key = reference::setUp(kKey, true);
    auto machine = reference::Machine::fromKey(key, true);
    const std::string cipher = reference::encipher(machine, kept);
    std::string lines;
    // The expected decrypted text turns each CR back into CR LF, because the LF was dropped before
    // enciphering.
    for (char c : kept) lines += c == '\r' ? std::string("\r\n") : std::string(1, c);

    writeBytes("doc.txt", plain);
    std::string cmd = "doc.txt";
    // The text operation writes doc.enc beside doc.txt and replaces cmd with its error report.
    VrkTextFileEnc(m, cmd);
    // Only tabs and 0xFF bytes are counted as errors. With 12 of them, cmd must read " 12 errors
    // detected".
    const auto counted = std::count(plain.begin(), plain.end(), '\t') + std::count(plain.begin(), plain.end(), '\xff');
    EXPECT_EQ(cmd, " " + std::to_string(counted) + " errors detected");
    EXPECT_EQ(readBytes("doc.enc"), cipher);
    cmd = "doc.enc";
    VrkTextFileDec(m, cmd);
    // Decryption leaves the command as given and writes doc.dec.
    EXPECT_EQ(cmd, "doc.enc");
    EXPECT_EQ(readBytes("doc.dec"), lines);
}

// A file large enough for the cores to share gives what the engine gives in small calls.
TEST_P(FilesOnEachPath, LargeBinaryFileMatchesSmallCalls) {
    // The file is 123 bytes past the smallest size the engine splits across cores, so the shared
    // path also ends on a remainder.
    const size_t length = WheelEngine::kParallelMinimum + 123;
    const std::string plain = randomBytes(length, 7);
    // The expected cipher is built on a separate ModuleState copied from m. m stays as set up for
    // the file operations below.
    ModuleState state = m;
    PrepareCipher(state, kBinaryMode);
    LoadWheels(state, kBinaryMode);
    std::string expected = plain;
    CipherStream stream(state);
    // Enciphers in 30011-byte calls on one stream, with a shorter last call of length - at. finish
    // is called only after the last call.
    for (size_t at = 0; at < length; at += 30011)
        stream.encipher(reinterpret_cast<uint8_t*>(expected.data()) + at, std::min<size_t>(30011, length - at));
    stream.finish();

    writeBytes("big.bin", plain);
    run(VrkBinaryFileEnc, "big.bin big.enc");
    // ASSERT stops the case here, since each later step works on the file this one wrote.
    ASSERT_EQ(readBytes("big.enc"), expected);
    run(VrkBinaryFileEnc, "big.bin");
    ASSERT_EQ(readBytes("big.bin"), expected);
    run(VrkBinaryFileDec, "big.bin");
    ASSERT_EQ(readBytes("big.bin"), plain);
    // After the round trip, the k1.bcr wheel file must again equal its k1.brs copy.
    EXPECT_EQ(readBytes("k1.bcr"), readBytes("k1.brs"));
}

// The suite runs for Scalar and Avx512, named by enginePathName. Avx512 is skipped where
// unsupported.
INSTANTIATE_TEST_SUITE_P(Paths, FilesOnEachPath, ::testing::Values(EnginePath::Scalar, EnginePath::Avx512),
                         [](const auto& info) { return std::string(enginePathName(info.param)); });

}  // namespace
}  // namespace varkel::cipher
