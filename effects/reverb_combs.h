// The reverb's sixteen combs (eight per side) over a stretch of frames in
// which each ring is one row in memory, all at once: each comb's damping
// filter is a chain where every frame waits for the last, so the combs
// share vectors, as many as a vector has lanes (effects/reverb_kernels.h).
// Each lane does the scalar comb step.
//
// Within such a stretch every ring position is read once and then written
// once, and the rings are longer than any stretch, so the values read are
// all known before the pass: the vector forms read a few frames of each
// ring at once, build the wet sums across frames (the same additions per
// frame, in comb order), and turn the frames into comb lanes and back with
// transposes instead of reading and writing ring by ring.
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

    // The rest of the stretch from frame `done` on.
    CombStretch after(uint32_t done) const;
};
