// The last spectrum any voice of an instrument built, with the values it was
// built from. A spectrum depends on nothing else, so a voice that needs one
// for the very same values copies it instead of summing its partials again:
// when a host moves a spectrum knob, all the instrument's voices miss their
// own caches at once, and only the first of them pays.
#pragma once
#include <cstdint>

#include "wavetable/unison_oscillator.h"

struct SharedSpectrum {
    uint32_t harmonics;  // 0: nothing built yet (a spectrum has 1 partial at least)
    uint32_t spacingBits;
    uint32_t dampBits;
    uint32_t bandwidthBits;
    alignas(16) float spectrum[2 * SPECTRUM_BINS];

    // Whether the stored spectrum was built from exactly these values.
    bool holds(uint32_t harmonics, float spacing, float damp, float bandwidth) const;
    void store(uint32_t harmonics, float spacing, float damp, float bandwidth, const float* built);
    void clear() { harmonics = 0; }
};
