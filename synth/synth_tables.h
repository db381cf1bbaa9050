// The sample rate and the six read-only lookup tables every voice and
// effect shares, built once before playback.
#pragma once
#include <cstdint>

struct Random;

const uint32_t TABLE_SIZE = 1024;
const uint32_t NOTE_COUNT = 128;
const uint32_t RANDOM_TABLE_SIZE = 256;
const uint32_t NOISE_TABLE_SIZE = 65536;

struct SynthTables {
    uint32_t sampleRate;
    float randomSineTable[TABLE_SIZE];     // sin(2 pi u), new every run
    float sineTable[TABLE_SIZE];           // one period of a sine
    float expDecayTable[TABLE_SIZE];       // e^(-5 i / 1024)
    float noteFrequencyTable[NOTE_COUNT];  // note 69 = 440 Hz
    float randomTable[RANDOM_TABLE_SIZE];  // uniform in (0, 1], new every run
    float noiseTable[NOISE_TABLE_SIZE];    // white noise, the same every run

    // Draws from a generator seeded with the tick count, then the noise from
    // `random` (the synth's own, fresh: the noise never changes).
    void build(Random& random);
};
