// Whole files through the cipher on every core. The file is cut into blocks; a few threads read
// blocks, run the cipher over them and write them, each thread taking whatever task is ready, so
// that the reading and writing share the cores with the cipher and no core waits for another
// at the end of a block.
#pragma once

#include "CipherStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace varkel::cipher {

// One block of a file on its way through the cipher.
struct FileBlock {
    uint64_t offset = 0;        // where the block starts in the input
    size_t size = 0;            // its bytes in the input
    std::vector<uint8_t> data;  // room for them
    size_t symbols = 0;         // the cipher works on data[0 .. symbols)
    int64_t counted = 0;        // free for the steps (text: the bytes dropped and counted)
};

struct BlockSteps {
    // Reads `size` bytes at `offset` into `data` and sets `symbols`. Runs on several threads
    // at once, for different blocks.
    std::function<void(FileBlock&)> read;
    // Writes what the cipher made of the block. One block at a time, in file order, and each
    // only after it was read: a file may be its own output.
    std::function<void(FileBlock&)> write;
    // Every byte read is a symbol (binary files): the cipher's state for a block is then known
    // before the block is read.
    bool symbolsAreBytes = false;
};

// Reads `length` bytes in blocks of `blockSize`, runs `stream` over each block's symbols
// (deciphering or enciphering, the pass counter from 0) and writes the blocks, on this thread
// and up to `threads - 1` more. The stream ends as if it had gone through all the symbols in
// order. The first failure of any step stops the work (no block is written after it) and is
// raised here.
void throughCipher(CipherStream& stream, bool decipher, uint64_t length, size_t blockSize, unsigned threads,
                   const BlockSteps& steps);

}  // namespace varkel::cipher
