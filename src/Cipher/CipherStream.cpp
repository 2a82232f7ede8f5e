/*
 * Transforms buffers of symbols in place, either through an optional table engine built from the
 * module state or, when there is none, one symbol at a time through VrkDoEnc, VrkDoDec and
 * ShiftWheels on the module state itself. The engine keeps its own state until finish stores it
 * into the module and drops it, after which every call takes the step-by-step path. Each bulk
 * method tries the engine first and falls back when passesFrom gives nothing for the needed
 * counter.
 */
#include "CipherStream.h"

#include "Operations.h"

namespace varkel::cipher {

CipherStream::CipherStream(ModuleState& m) : m_(m), engine_(WheelEngine::fromModule(m)) {}

bool CipherStream::inAlphabet(uint8_t symbol) const {
    if (engine_) return engine_->inAlphabet(symbol);
    return m_.ActiveAlphabet.find(static_cast<char>(symbol)) != std::string::npos;
}

template <bool Decipher>
size_t CipherStream::run(uint8_t* data, size_t count, int16_t counterStart) {
    if (engine_) {
        // When the engine gives no pass count for this counter, finish writes its state back and
        // drops it, so the loop below starts from the same state, and the stream stays step by
        // step afterwards.
        if (const auto passes = engine_->passesFrom(counterStart)) {
            return Decipher ? engine_->decipher(data, count, *passes) : engine_->encipher(data, count, *passes);
        }
        // The pass loop fails for this counter; let the step-by-step form raise it.
        finish();
    }
    for (size_t i = 0; i < count; ++i) {
        // Symbols before i are already transformed and the wheels moved for them; with "ab#" and
        // '#' outside the alphabet, this returns 2.
        if (!inAlphabet(data[i])) return i;
        m_.CurrentSymbol.assign(1, static_cast<char>(data[i]));
        // Reset for every symbol, because runPasses leaves the counter at PassCount.
        m_.PassCounter = counterStart;
        Decipher ? VrkDoDec(m_) : VrkDoEnc(m_);
        // An empty result from the passes is written as byte 0.
        data[i] = static_cast<uint8_t>(m_.CurrentSymbol.empty() ? 0 : m_.CurrentSymbol[0]);
    }
    return count;
}

size_t CipherStream::encipher(uint8_t* data, size_t count, int16_t counterStart) {
    return run<false>(data, count, counterStart);
}

size_t CipherStream::decipher(uint8_t* data, size_t count, int16_t counterStart) {
    return run<true>(data, count, counterStart);
}

size_t CipherStream::encipherWithFillers(uint8_t* data, size_t count, std::span<const size_t> full) {
    if (engine_) {
        // Fillers start at PassCount - 1, so the engine must accept both counters before it takes
        // the mixed path.
        if (const auto passes = engine_->passesFrom(0);
            passes && engine_->passesFrom(static_cast<int16_t>(m_.PassCount - 1)))
            return engine_->encipherMixed(data, count, full, *passes);
    }
    auto next = full.begin();
    for (size_t i = 0; i < count; ++i) {
        // `full` is walked in step with i, so it must be ascending; with full = {0, 3}, positions
        // 0 and 3 start at counter 0 and positions 1 and 2 at PassCount - 1.
        const bool plain = next != full.end() && *next == i;
        if (plain) ++next;
        if (encipher(data + i, 1, plain ? int16_t{0} : static_cast<int16_t>(m_.PassCount - 1)) != 1) return i;
    }
    return count;
}

size_t CipherStream::decipherSpread(uint8_t* data, size_t count, std::span<const size_t> full) {
    if (engine_) {
        if (const auto passes = engine_->passesFrom(0)) return engine_->decipherSpread(data, count, full, *passes);
    }
    auto next = full.begin();
    for (size_t i = 0; i < count; ++i) {
        if (next != full.end() && *next == i) {
            ++next;
            if (decipher(data + i, 1) != 1) return i;
        } else {
            // Filler bytes are never read; only the wheels move.
            advance(1);
        }
    }
    return count;
}

size_t CipherStream::Part::encipher(uint8_t* data, size_t count) {
    return engine_.encipher(data, count, passes_, Cores::One);
}

size_t CipherStream::Part::decipher(uint8_t* data, size_t count) {
    return engine_.decipher(data, count, passes_, Cores::One);
}

std::optional<CipherStream::Part> CipherStream::splitOff(size_t count) {
    if (!engine_) return std::nullopt;
    const auto passes = engine_->passesFrom(0);
    if (!passes) return std::nullopt;
    return Part(engine_->splitOff(count), *passes);
}

void CipherStream::follow(const Part& part) {
    if (engine_) engine_->follow(part.engine_);
}

void CipherStream::advance(uint64_t steps) {
    if (engine_) {
        engine_->advance(steps);
        return;
    }
    // Each ShiftWheels also counts towards the master shift.
    for (uint64_t i = 0; i < steps; ++i) ShiftWheels(m_);
}

void CipherStream::finish() {
    if (engine_) {
        engine_->store(m_);
        engine_.reset();
    }
}

}  // namespace varkel::cipher
