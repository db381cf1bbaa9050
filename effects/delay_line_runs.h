// A delay line's frames over a run in which neither its read nor its write
// position wraps, a vector at a time (effects/delay_line_kernel.h). Within
// such a run every position is written at most once, so a frame reads
// either a value written earlier in the run (the read position behind the
// write one, or on it: the frame's own value) or one from before the run
// (the read position ahead): storing a vector's values before reading its
// delayed ones gives the first, reading them first gives the second,
// exactly as frame by frame. What each frame computes does not change.
// Values with an all-zero exponent (zeros and denormals) are stored as
// +0.0, so a fading ring never crawls through denormals whatever the float
// mode.
#pragma once
#include <cstdint>

struct DelayRun {
    float* written;        // the run's write positions
    const float* delayed;  // its read positions, in the same ring
    float* channel;        // each x becomes x plus its delayed value
    uint32_t frames;
    float feedback;
    bool recirculates;  // a variable ring adds the new input to what it held
    bool readsAhead;    // the read position is ahead of the write one

    // The rest of the run from frame `done` on.
    DelayRun after(uint32_t done) const;
};
