// The inner loop of the unison oscillator: every pair of a voice over one
// block, added into the channels pair by pair. The kernel table's
// unisonPairs packs the pairs into vectors (wavetable/unison_pairs_kernel.h);
// renderUnisonPairsPlain is the model it is held to, one pair at a time.
// Each lane does the scalar operations in the scalar order, and a frame
// takes the pairs' samples in pair order, so the sums are the model's.
#pragma once
#include <cstdint>

struct UnisonPairs {
    const float* table;     // the cycle's samples at even indices
    float* outLeft;         // BLOCK_FRAMES frames each
    float* outRight;
    float* phases;          // left, right per pair; advanced over the block
    const float* stepsLeft; // per pair, cycles per frame
    const float* stepsRight;
    uint32_t count;         // 1 .. MAX_UNISON_PAIRS
    float drive;
    float leftGain;
    float rightGain;
};

void renderUnisonPairsPlain(const UnisonPairs& pairs);

// The phase after a step: above 1 it loses whole cycles until it lies in
// (0, 1]; anything else is returned as it is.
float wrapPhase(float phase);
