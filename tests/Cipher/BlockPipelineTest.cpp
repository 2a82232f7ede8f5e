// Files through the cipher in blocks on several threads: the bytes, the order of the writes and
// the state left behind equal one pass of the stream over all the symbols; a failure stops the
// writing where it happened.
#include "BlockPipeline.h"
#include "BothKeys.h"
#include "CipherStream.h"
#include "Module.h"
#include "Operations.h"
#include "TestSupport.h"
#include "VbError.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace varkel::cipher {
namespace {

using test::errorOf;

// An input in memory, read block by block; the reading keeps the symbols of the alphabet only,
// as text files do, so that a block may come out shorter or empty.
struct MemoryFiles {
    std::string input;
    std::string output;
    std::vector<uint64_t> written;  // the offsets of the blocks written, in the order written
    std::mutex lock;
    std::atomic<bool> writing{false};
    bool overlap = false;                       // two writes ran at once
    int64_t failReadAt = -1, failWriteAt = -1;  // a block whose step fails

    BlockSteps steps(const CipherStream& stream, bool keepAll) {
        std::array<bool, 256> symbol{};
        for (int c = 0; c < 256; ++c) symbol[c] = stream.inAlphabet(static_cast<uint8_t>(c));
        BlockSteps s;
        s.symbolsAreBytes = keepAll;
        s.read = [this, symbol, keepAll](FileBlock& b) {
            if (static_cast<int64_t>(b.offset) == failReadAt) platform::raise(platform::kInputPastEnd, "shrank");
            std::copy_n(input.data() + b.offset, b.size, b.data.begin());
            b.symbols = b.size;
            if (keepAll) return;
            b.symbols = 0;
            for (size_t i = 0; i < b.size; ++i)
                if (symbol[b.data[i]]) b.data[b.symbols++] = b.data[i];
        };
        s.write = [this](FileBlock& b) {
            if (writing.exchange(true)) overlap = true;
            const bool fail = static_cast<int64_t>(b.offset) == failWriteAt;
            if (!fail) {
                std::lock_guard guard(lock);
                written.push_back(b.offset);
                output.append(reinterpret_cast<const char*>(b.data.data()), b.symbols);
            }
            writing = false;
            if (fail) platform::raise(platform::kDiskFull, "full");
        };
        return s;
    }
};

class BlockPipeline : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        test::setUpBothKeys(keys, "1414213562");
    }
    ModuleState prepared(int mode) {
        ModuleState m = keys;
        PrepareCipher(m, mode);
        LoadWheels(m, mode);
        return m;
    }
    ModuleState keys;
};

// Bytes 0..255 with runs of bytes outside the text alphabet long enough to empty whole blocks,
// the last block among them.
std::string inputOf(size_t length, size_t blockSize) {
    std::string bytes = test::randomBytes(length, static_cast<uint32_t>(length + blockSize));
    for (size_t at = 2 * blockSize; at < length && at < 3 * blockSize; ++at) bytes[at] = '\n';
    if (length > blockSize + 1) std::fill(bytes.end() - static_cast<std::ptrdiff_t>(blockSize + 1), bytes.end(), '\0');
    return bytes;
}

struct Case {
    int mode;
    size_t length;
    size_t blockSize;
    unsigned threads;
};

TEST_F(BlockPipeline, MatchesOnePassOverAllSymbols) {
    const Case cases[] = {
        {kBinaryMode, 0, 4096, 2},          {kBinaryMode, 1, 4096, 2},        {kBinaryMode, 4095, 4096, 3},
        {kBinaryMode, 4096, 4096, 2},       {kBinaryMode, 4097, 4096, 2},     {kBinaryMode, 7 * 4096 + 3, 4096, 2},
        {kBinaryMode, 300 * 97, 97, 4},     {kBinaryMode, 200000, 65536, 1},  {kBinaryMode, 600000, 65536, 5},
        {kTextMode, 5 * 4096 + 9, 4096, 2}, {kTextMode, 300 * 97 + 1, 97, 4}, {kTextMode, 100000, 10000, 1},
    };
    for (const Case& c : cases) {
        for (const bool decipher : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << c.mode << ", " << c.length << " bytes in blocks of " << c.blockSize << ", "
                         << c.threads << " threads" << (decipher ? ", deciphering" : ""));
            const bool binary = c.mode == kBinaryMode;
            MemoryFiles files;
            files.input = inputOf(c.length, c.blockSize);

            ModuleState expectedState = prepared(c.mode);
            std::string expected;
            {
                CipherStream stream(expectedState);
                for (char ch : files.input)
                    if (stream.inAlphabet(static_cast<uint8_t>(ch))) expected += ch;
                auto* bytes = reinterpret_cast<uint8_t*>(expected.data());
                decipher ? stream.decipher(bytes, expected.size()) : stream.encipher(bytes, expected.size());
                stream.finish();
            }

            ModuleState state = prepared(c.mode);
            CipherStream stream(state);
            throughCipher(stream, decipher, c.length, c.blockSize, c.threads, files.steps(stream, binary));
            stream.finish();

            ASSERT_TRUE(files.output == expected);
            EXPECT_FALSE(files.overlap);
            std::vector<uint64_t> inOrder;
            for (uint64_t at = 0; at < c.length; at += c.blockSize) inOrder.push_back(at);
            EXPECT_EQ(files.written, inOrder);
            for (int p = 1; p <= kWheelCount; ++p) ASSERT_EQ(state.Wheels[p], expectedState.Wheels[p]) << "wheel " << p;
            EXPECT_EQ(state.MasterIndex, expectedState.MasterIndex);
            EXPECT_EQ(state.MasterCounter, expectedState.MasterCounter);
            EXPECT_EQ(state.MasterThreshold, expectedState.MasterThreshold);
            EXPECT_EQ(state.CurrentSymbol, expectedState.CurrentSymbol);
            EXPECT_EQ(state.PassCounter, expectedState.PassCounter);
        }
    }
}

// A state only the step-by-step form can carry (a wheel that is no permutation) goes through
// in order on one thread.
TEST_F(BlockPipeline, AStateWithoutTablesGoesStepByStep) {
    ModuleState start = prepared(kBinaryMode);
    start.Wheels[3][0] = start.Wheels[3][1];
    MemoryFiles files;
    files.input = test::randomBytes(20000, 9);
    ModuleState expectedState = start;
    std::string expected = files.input;
    {
        CipherStream stream(expectedState);
        stream.encipher(reinterpret_cast<uint8_t*>(expected.data()), expected.size());
        stream.finish();
    }
    ModuleState state = start;
    CipherStream stream(state);
    ASSERT_FALSE(stream.usesTables());
    throughCipher(stream, false, files.input.size(), 3000, 4, files.steps(stream, true));
    stream.finish();
    EXPECT_TRUE(files.output == expected);
    EXPECT_EQ(state.Wheels, expectedState.Wheels);
    EXPECT_EQ(state.CurrentSymbol, expectedState.CurrentSymbol);
}

// The first failure is raised; the blocks before it may be written, none at or after it.
TEST_F(BlockPipeline, AFailureStopsTheWritingWhereItHappened) {
    constexpr size_t kBlock = 1000;
    for (const unsigned threads : {1u, 2u, 4u}) {
        for (const bool failWrite : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, failing " << (failWrite ? "write" : "read"));
            MemoryFiles files;
            files.input = test::randomBytes(40 * kBlock, 3);
            (failWrite ? files.failWriteAt : files.failReadAt) = 17 * kBlock;
            ModuleState state = prepared(kBinaryMode);
            CipherStream stream(state);
            EXPECT_EQ(errorOf([&] {
                          throughCipher(stream, false, files.input.size(), kBlock, threads, files.steps(stream, true));
                      }),
                      failWrite ? 61 : 62);
            EXPECT_FALSE(files.overlap);
            for (size_t i = 0; i < files.written.size(); ++i) EXPECT_EQ(files.written[i], i * kBlock);
            if (failWrite) {
                EXPECT_EQ(files.written.size(), 17u);
            } else {
                EXPECT_LE(files.written.size(), 17u);
            }
        }
    }
}

}  // namespace
}  // namespace varkel::cipher
