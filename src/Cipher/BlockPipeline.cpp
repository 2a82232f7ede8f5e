#include "BlockPipeline.h"

#include "VbError.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace varkel::cipher {
using namespace varkel::platform;

namespace {

// One block's place in the ring of blocks in flight.
struct Slot {
    FileBlock block;
    bool read = false;                       // its bytes are in
    bool working = false;                    // a thread runs the cipher over it
    bool done = false;                       // ready to be written
    std::optional<CipherStream::Part> part;  // the stream's state for its symbols
};

class Pipeline {
public:
    Pipeline(CipherStream& stream, bool decipher, uint64_t length, size_t blockSize, const BlockSteps& steps,
             unsigned threads)
        : stream_(stream),
          decipher_(decipher),
          steps_(steps),
          length_(length),
          blockSize_(blockSize),
          blocks_((length + blockSize - 1) / blockSize),
          threads_(threads),
          // Blocks in flight: enough for the other threads to go on reading and working while
          // one of them is held up (the system gave its core to another process) with the block
          // that is to be written next. With too few, they wait for it.
          slots_(std::min<uint64_t>(blocks_, 4 * threads + 8)) {}

    // Runs the threads' loop on this thread and the others; raises the first failure.
    void run();

private:
    void loop();
    // Starts one task that is ready, the lock held on the way in and out; false when there is
    // none now.
    bool runTask(std::unique_lock<std::mutex>& lock);
    void write(std::unique_lock<std::mutex>& lock, Slot& slot);
    void work(std::unique_lock<std::mutex>& lock, Slot& slot);
    void read(std::unique_lock<std::mutex>& lock, uint64_t index);
    // Splits the stream's parts off for the blocks whose symbols are known, in block order.
    void splitParts();
    bool ready(const Slot& s) const { return s.read && s.part && !s.working && !s.done; }
    Slot& slot(uint64_t index) { return slots_[index % slots_.size()]; }

    CipherStream& stream_;
    const bool decipher_;
    const BlockSteps& steps_;
    const uint64_t length_;
    const size_t blockSize_;
    const uint64_t blocks_;
    const unsigned threads_;
    std::vector<Slot> slots_;
    // Room for blocks, the one freed last taken first: it is the likeliest to be in a cache.
    std::vector<std::vector<uint8_t>> spareRoom_;

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t nextRead_ = 0;   // the first block no thread has taken to read
    uint64_t nextSplit_ = 0;  // the first block without its part of the stream
    uint64_t nextWrite_ = 0;  // the first block not written yet
    bool writing_ = false;
    std::exception_ptr failure_;
};

void Pipeline::run() {
    std::vector<std::thread> helpers;
    // The helpers are joined on every way out, the caller's own failure included.
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner() {
            for (auto& t : threads) t.join();
        }
    } joiner{helpers};
    for (unsigned i = 1; i < threads_; ++i) {
        try {
            helpers.emplace_back([this] { loop(); });
        } catch (...) {
            break;  // no more threads to be had: the ones there are do the work
        }
    }
    loop();
    for (auto& t : helpers) t.join();
    helpers.clear();
    if (failure_) std::rethrow_exception(failure_);
}

void Pipeline::loop() {
    std::unique_lock lock(mutex_);
    while (!failure_ && nextWrite_ < blocks_) {
        try {
            if (!runTask(lock)) changed_.wait(lock);
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            if (!failure_) failure_ = std::current_exception();
            changed_.notify_all();
        }
    }
}

bool Pipeline::runTask(std::unique_lock<std::mutex>& lock) {
    // Writing first: it frees a slot, and the block may still be in this core's cache.
    if (!writing_ && nextWrite_ < blocks_ && slot(nextWrite_).done) {
        write(lock, slot(nextWrite_));
        return true;
    }
    for (uint64_t i = nextWrite_; i < nextSplit_; ++i) {
        if (ready(slot(i))) {
            work(lock, slot(i));
            return true;
        }
    }
    if (nextRead_ < blocks_ && nextRead_ - nextWrite_ < slots_.size()) {
        read(lock, nextRead_++);
        return true;
    }
    return false;
}

void Pipeline::write(std::unique_lock<std::mutex>& lock, Slot& s) {
    writing_ = true;
    lock.unlock();
    steps_.write(s.block);
    lock.lock();
    writing_ = false;
    stream_.follow(*s.part);
    s.part.reset();
    s.read = s.done = false;
    spareRoom_.push_back(std::move(s.block.data));
    ++nextWrite_;
    changed_.notify_all();
}

void Pipeline::work(std::unique_lock<std::mutex>& lock, Slot& s) {
    s.working = true;
    lock.unlock();
    CipherStream::Part& part = *s.part;
    const size_t count = s.block.symbols;
    const size_t done =
        decipher_ ? part.decipher(s.block.data.data(), count) : part.encipher(s.block.data.data(), count);
    // The steps hand over symbols of the alphabet only; the stream has moved past all of them.
    if (done != count) raise(kInvalidArgument, "symbol outside the alphabet");
    lock.lock();
    s.working = false;
    s.done = true;
    changed_.notify_all();
}

void Pipeline::read(std::unique_lock<std::mutex>& lock, uint64_t index) {
    Slot& s = slot(index);
    FileBlock& b = s.block;
    b.offset = index * blockSize_;
    b.size = static_cast<size_t>(std::min<uint64_t>(blockSize_, length_ - b.offset));
    b.symbols = steps_.symbolsAreBytes ? b.size : 0;
    b.counted = 0;
    if (steps_.symbolsAreBytes) splitParts();
    if (!spareRoom_.empty()) {
        b.data = std::move(spareRoom_.back());
        spareRoom_.pop_back();
    }
    lock.unlock();
    if (b.data.size() < b.size) b.data.resize(b.size);
    steps_.read(b);
    lock.lock();
    s.read = true;
    splitParts();
    changed_.notify_all();
    // The block is in this core's cache now: the cipher goes over it here, if it may.
    if (ready(s)) work(lock, s);
}

void Pipeline::splitParts() {
    while (nextSplit_ < nextRead_) {
        Slot& s = slot(nextSplit_);
        if (!s.read && !steps_.symbolsAreBytes) return;
        s.part = stream_.splitOff(s.block.symbols);
        ++nextSplit_;
    }
}

// One thread: each block read, worked on by the stream itself and written in turn.
void oneByOne(CipherStream& stream, bool decipher, uint64_t length, size_t blockSize, const BlockSteps& steps) {
    FileBlock b;
    b.data.resize(static_cast<size_t>(std::min<uint64_t>(blockSize, length)));
    for (b.offset = 0; b.offset < length; b.offset += b.size) {
        b.size = static_cast<size_t>(std::min<uint64_t>(blockSize, length - b.offset));
        b.symbols = 0;
        b.counted = 0;
        steps.read(b);
        decipher ? stream.decipher(b.data.data(), b.symbols) : stream.encipher(b.data.data(), b.symbols);
        steps.write(b);
    }
}

}  // namespace

void throughCipher(CipherStream& stream, bool decipher, uint64_t length, size_t blockSize, unsigned threads,
                   const BlockSteps& steps) {
    // One block (the engine shares a large one out by itself), one core, or a state that only
    // the step-by-step form can carry: no threads of our own.
    if (length <= blockSize || threads == 1 || !stream.usesTables()) {
        oneByOne(stream, decipher, length, blockSize, steps);
        return;
    }
    Pipeline(stream, decipher, length, blockSize, steps, threads).run();
}

}  // namespace varkel::cipher
