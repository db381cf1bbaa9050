// Shared set-up for the wavetable tests: the lookup tables, built once with
// a pinned tick count, and a zeroed voice on the heap with a parameter block.
#pragma once
#include <memory>

#include "platform/tick.h"
#include "support/random.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/synth_tables.h"

inline const SynthTables& wavetableTestTables() {
    static SynthTables* tables = [] {
        static SynthTables built;
        Random random = {1};
        pinTickCount(4242);
        built.build(random);
        unpinTickCount();
        built.sampleRate = SAMPLE_RATE;
        return &built;
    }();
    return *tables;
}

struct WavetableVoice {
    std::unique_ptr<Voice> voice{new Voice()};
    float params[PARAM_COUNT] = {};

    UnisonOscillator& osc() { return voice->oscillator; }
    // Gives route n the target and the value the product multiplies by.
    void route(uint32_t n, int32_t target, float value) {
        voice->mod.routes[n].target = target;
        voice->mod.routes[n].value = value;
    }
};
