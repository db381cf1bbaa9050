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

// Frame by frame in stretches in which neither position wraps, so the
// inner loops carry no wrap tests. A read at the write position sees the
// value just written, as it does frame by frame.
void DelayLine::process(float* __restrict channel, float feedback, uint32_t frames) {
    const uint32_t ring = ringSize();
    if (ring == 0) return;  // a variable ring before its first setDelay passes the block
    uint32_t write = writeIndex;
    uint32_t read = readIndex;
    uint32_t done = 0;
    while (done < frames) {
        uint32_t run = frames - done;
        run = Math::min(run, ring - write);
        run = Math::min(run, ring - read);
        float* written = samples + write;
        const float* delayed = samples + read;
        float* block = channel + done;
        if (fixedRing) {
            for (uint32_t n = 0; n < run; ++n) {
                float x = block[n];
                written[n] = flushTiny(x * feedback);
                block[n] = delayed[n] + x;
            }
        } else {
            for (uint32_t n = 0; n < run; ++n) {
                float x = block[n];
                written[n] = flushTiny((written[n] + x) * feedback);
                block[n] = delayed[n] + x;
            }
        }
        write += run;
        read += run;
        if (write == ring) write = 0;
        if (read == ring) read = 0;
        done += run;
    }
    writeIndex = write;
    readIndex = read;
}
