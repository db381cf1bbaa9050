// The reverb's sixteen combs (eight per side) over a stretch of frames in
// which no ring wraps, all at once: each comb's damping filter is a chain
// where every frame waits for the last, so the combs share vectors, four to
// an SSE2 vector. Each lane does the scalar comb step.
#pragma once
#include <cstdint>

const uint32_t REVERB_COMB_LINES = 16;
// The combs hear the sum of both channels at this gain.
const float REVERB_INPUT_GAIN = 0.015f;

struct CombCoefficients {
    float feedback;
    float damp1;
    float damp2;
};

// Comb pair i (left i, right i, left i+1, right i+1 for even i) sits in
// lanes 2i .. 2i+3.
struct CombStretch {
    float* rings[REVERB_COMB_LINES];  // at each comb's read and write position
    const float* left;                // the input channels
    const float* right;
    float* wetLeft;                   // each frame's comb outputs summed in comb order from 0
    float* wetRight;
    uint32_t frames;
    float* stores;                    // the combs' filter states, carried on
};

void runCombStretchPlain(const CombStretch& stretch, CombCoefficients k);
void runCombStretchSse2(const CombStretch& stretch, CombCoefficients k);
