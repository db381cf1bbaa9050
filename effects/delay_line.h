// A one-channel circular sample store, shared by the stereo delay and the
// chorus. The variable ring is as long as the delay and recirculates its
// content (echoes that fade by the feedback each time round); the fixed ring
// always spans the whole capacity and adds one delayed copy, read a delay's
// length behind the write position, without recirculation.
#pragma once
#include <cstdint>

// About 4.35 seconds of one channel at 44,100 Hz.
const uint32_t DELAY_LINE_CAPACITY = 192000;

struct DelayLine {
    uint8_t fixedRing;
    float samples[DELAY_LINE_CAPACITY];
    uint32_t length;      // the delay in samples, 1 .. capacity once set
    uint32_t readIndex;   // next position read
    uint32_t writeIndex;  // next position written

    // Clears the whole line and fixes its mode for good.
    void init(bool fixed);
    // Once per block, before process. A negative time reads as a huge
    // unsigned count and gives the full capacity.
    void setDelay(uint32_t sampleRate, float milliseconds);
    // Each sample x becomes x plus what the line returns at its read position.
    void process(float* channel, float feedback, uint32_t frames);

    uint32_t ringSize() const { return fixedRing ? DELAY_LINE_CAPACITY : length; }
};
