// What the voice tests share: the synth tables, built once per test program
// from a pinned tick count, and a zeroed instrument whose parameters are set
// the way the song image sets them, as bytes.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "platform/tick.h"
#include "support/random.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/synth_tables.h"

inline const SynthTables& voiceTestTables() {
    // Large: static, never on the stack.
    static SynthTables tables{};
    static bool built = false;
    if (!built) {
        pinTickCount(20260101u);
        Random random = {1};
        tables.build(random);
        unpinTickCount();
        tables.sampleRate = SAMPLE_RATE;
        built = true;
    }
    return tables;
}

// A parameter as the loader holds it: byte * 0.01 in single precision.
inline float paramFromByte(int byte) { return float(byte) * 0.01f; }

// A zero-filled instrument record from the heap, as the pool creates one.
struct TestInstrument {
    Instrument* record = static_cast<Instrument*>(std::calloc(1, sizeof(Instrument)));

    TestInstrument() = default;
    TestInstrument(const TestInstrument&) = delete;
    TestInstrument& operator=(const TestInstrument&) = delete;
    ~TestInstrument() { std::free(record); }

    void setByte(int param, int byte) { record->params[param] = paramFromByte(byte); }
    const float* params() const { return record->params; }
};
