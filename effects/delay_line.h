// A one-channel circular sample store, shared by the stereo delay and the
// chorus. The variable ring is as long as the delay and recirculates its
// content (echoes that fade by the feedback each time round); the fixed ring
// always spans the whole capacity and adds one delayed copy, read a delay's
// length behind the write position, without recirculation.
#pragma once
#include <cstdint>

// The longest ring a line can be made with: about 4.35 seconds of one
// channel at 44,100 Hz. Each line is made with the capacity its effect can
// reach (a chorus 10 ms, a delay its longest time), so the memory follows
// the song; the samples follow the owner's record in its block.
const uint32_t DELAY_LINE_CAPACITY = 192000;

struct DelayLine {
    uint8_t fixedRing;
    uint32_t capacity;       // samples the ring holds, 1 .. DELAY_LINE_CAPACITY
    uint32_t samplesOffset;  // bytes from this record to its samples, so a record copies whole
    uint32_t length;         // the delay in samples, 1 .. capacity once set
    uint32_t readIndex;      // next position read
    uint32_t writeIndex;     // next position written

    // Clears the line, fixes its mode and capacity for good, and takes its
    // samples, which lie after this record in the same block.
    void init(bool fixed, uint32_t ringCapacity, float* storage);
    // Back to the state init left: silent, no delay set.
    void clear();
    // Once per block, before process. A negative time reads as a huge
    // unsigned count and gives the full capacity.
    void setDelay(uint32_t sampleRate, float milliseconds);
    // Each sample x becomes x plus what the line returns at its read position.
    void process(float* channel, float feedback, uint32_t frames);

    float* samples() { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + samplesOffset); }
    uint32_t ringSize() const { return fixedRing ? capacity : length; }
    // The length setDelay gives a time in a line of the given capacity.
    static uint32_t lengthFor(uint32_t sampleRate, float milliseconds, uint32_t ringCapacity);
};
