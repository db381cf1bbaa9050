#include "effects/delay_line.h"

#include <cstring>

#include "support/maths.h"
#include "support/memory.h"

// Values with an all-zero exponent (zeros and denormals) are stored as +0.0,
// so a fading ring never crawls through denormals whatever the float mode.
static inline float flushTiny(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : x;
}

void DelayLine::init(bool fixed) {
    zeroMemory(this, sizeof(DelayLine));
    fixedRing = fixed ? 1 : 0;
}

void DelayLine::setDelay(uint32_t sampleRate, float milliseconds) {
    float delaySamples = float(sampleRate) * milliseconds * 0.001f;
    uint32_t wanted = uint32_t(roundToInt(delaySamples));
    length = Math::clamp(1u, wanted, DELAY_LINE_CAPACITY);
    if (fixedRing) {
        int64_t read = int64_t(writeIndex) - int64_t(length);
        if (read < 0) read += DELAY_LINE_CAPACITY;
        readIndex = uint32_t(read);
    } else {
        // Content beyond a shortened ring stays and returns if it grows again.
        writeIndex = Math::clamp(0u, writeIndex, length - 1);
        readIndex = Math::clamp(0u, readIndex, length - 1);
    }
}

void DelayLine::process(float* __restrict channel, float feedback, uint32_t frames) {
    const uint32_t ring = ringSize();
    if (ring == 0) return;  // a variable ring before its first setDelay passes the block
    uint32_t write = writeIndex;
    uint32_t read = readIndex;
    if (fixedRing) {
        for (uint32_t n = 0; n < frames; ++n) {
            float x = channel[n];
            samples[write] = flushTiny(x * feedback);
            float y = samples[read];
            if (++write == ring) write = 0;
            if (++read == ring) read = 0;
            channel[n] = y + x;
        }
    } else {
        for (uint32_t n = 0; n < frames; ++n) {
            float x = channel[n];
            samples[write] = flushTiny((samples[write] + x) * feedback);
            float y = samples[read];
            if (++write == ring) write = 0;
            if (++read == ring) read = 0;
            channel[n] = y + x;
        }
    }
    writeIndex = write;
    readIndex = read;
}
