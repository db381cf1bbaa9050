// Test set-up shared by the effect tests: a zeroed instrument whose
// parameters are set as song bytes, the 44,100 Hz tables, and a stereo
// signal of any length run through an effect in blocks.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/effect_registry.h"
#include "support/random.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

inline const SynthTables& testTables() {
    static SynthTables tables;  // only the sample rate is read by effects
    tables.sampleRate = SAMPLE_RATE;
    return tables;
}

inline uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The reach of an instance made in a test: the range sources use (a delay
// line holds 1,000 ms, whatever the test sets within it).
inline EffectReach testReach() { return EffectReach{nullptr, EFFECT_REACH_FLOOR}; }

// A generator for creating effects in tests (only the chorus draws from it).
inline Random& effectTestRandom() {
    static Random random = {1};
    return random;
}

struct EffectRig {
    Instrument* instrument = static_cast<Instrument*>(std::calloc(1, sizeof(Instrument)));
    std::vector<float> left, right;

    EffectRig() = default;
    EffectRig(const EffectRig&) = delete;
    EffectRig& operator=(const EffectRig&) = delete;
    ~EffectRig() { std::free(instrument); }

    // Parameters as the loader holds them: byte * 0.01.
    void setByte(ParamId id, int byte) { instrument->params[id] = float(byte) * 0.01f; }

    void silence(uint32_t frames) {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
    }
    // Uniform noise in [-amplitude, amplitude), the same for every seed.
    void noise(uint32_t frames, uint32_t seed, float amplitude = 1.0f) {
        Random random = {seed};
        left.resize(frames);
        right.resize(frames);
        for (uint32_t n = 0; n < frames; ++n) {
            left[n] = (random.nextUnit() * 2.0f - 1.0f) * amplitude;
            right[n] = (random.nextUnit() * 2.0f - 1.0f) * amplitude;
        }
    }
    // The whole signal in blocks of `block` frames (the last may be shorter).
    void run(EffectProcess process, void* instance, uint32_t block = BLOCK_FRAMES) {
        for (size_t start = 0; start < left.size(); start += block) {
            uint32_t frames = uint32_t(left.size() - start < block ? left.size() - start : block);
            process(instance, testTables(), instrument->params, {&left[start], &right[start]}, frames);
        }
    }
};
