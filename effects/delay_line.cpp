#include "effects/delay_line.h"

#include "effects/delay_line_runs.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/kernel_table.h"

void DelayLine::init(bool fixed, uint32_t ringCapacity, float* storage) {
    zeroMemory(this, sizeof(DelayLine));
    fixedRing = fixed ? 1 : 0;
    capacity = ringCapacity;
    samplesOffset = uint32_t(reinterpret_cast<uint8_t*>(storage) - reinterpret_cast<uint8_t*>(this));
    zeroMemory(storage, ringCapacity * sizeof(float));
}

void DelayLine::clear() {
    zeroMemory(samples(), capacity * sizeof(float));
    length = 0;
    readIndex = 0;
    writeIndex = 0;
}

uint32_t DelayLine::lengthFor(uint32_t sampleRate, float milliseconds, uint32_t ringCapacity) {
    float delaySamples = float(sampleRate) * milliseconds * 0.001f;
    uint32_t wanted = uint32_t(roundToInt(delaySamples));
    return Math::clamp(1u, wanted, ringCapacity);
}

void DelayLine::setDelay(uint32_t sampleRate, float milliseconds) {
    length = lengthFor(sampleRate, milliseconds, capacity);
    if (fixedRing) {
        int64_t read = int64_t(writeIndex) - int64_t(length);
        if (read < 0) read += capacity;
        readIndex = uint32_t(read);
    } else {
        // Content beyond a shortened ring stays and returns if it grows again.
        writeIndex = Math::clamp(0u, writeIndex, length - 1);
        readIndex = Math::clamp(0u, readIndex, length - 1);
    }
}

// In runs in which neither position wraps, so the inner loops carry no
// wrap tests and can take several frames to a vector.
void DelayLine::process(float* channel, float feedback, uint32_t frames) {
    const uint32_t ring = ringSize();
    if (ring == 0) return;  // a variable ring before its first setDelay passes the block
    void (*const runFrames)(const DelayRun&) = kernels().delayRun;
    uint32_t write = writeIndex;
    uint32_t read = readIndex;
    uint32_t done = 0;
    while (done < frames) {
        DelayRun run;
        run.frames = Math::min(Math::min(frames - done, ring - write), ring - read);
        run.written = samples() + write;
        run.delayed = samples() + read;
        run.channel = channel + done;
        run.feedback = feedback;
        run.recirculates = !fixedRing;
        run.readsAhead = read > write;
        runFrames(run);
        write += run.frames;
        read += run.frames;
        if (write == ring) write = 0;
        if (read == ring) read = 0;
        done += run.frames;
    }
    writeIndex = write;
    readIndex = read;
}
