// Band-passed noise read from the shared noise table at two positions,
// one per channel. It writes the voice buffer first in every block, so it
// also clears the buffer for the oscillator.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

struct SynthTables;
struct Instrument;
struct ModMatrix;
struct VoiceFilter;

struct NoiseGenerator {
    uint32_t indexLeft;
    uint32_t indexRight;
    uint8_t filterOn;
    VoiceFilter* highpass;
    VoiceFilter* lowpass;
    float amount;

    // Fresh read positions from the tick count; silent until the next setup.
    void seed();
    void setup(const SynthTables& tables, const Instrument& instrument, const ModMatrix& mod,
               float velocityScale);
    // Overwrites all 512 frames; true when it produced sound.
    bool render(const SynthTables& tables, StereoBuffer buffer);
    // render in two steps, so that several voices' band filters can run
    // together: the raw block (true when it sounds), then whether the band
    // applies (lowpass, then highpass).
    bool read(const SynthTables& tables, StereoBuffer buffer);
    bool banded() const;
};
