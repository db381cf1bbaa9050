// What an instrument's containment dropped because it ran away (went
// infinite or NaN, or past the runaway bound): how many times, when first,
// what the first was, with the settings that name its likely cause, and how
// many voices it ended. Written by the render pass, read by tools.
#pragma once
#include <cstdint>
#include <cstdio>

struct Synth;

enum NonFiniteCause : int32_t {
    CAUSE_NONE = 0,
    CAUSE_VOICE = 1,       // a voice with no filter running away: oscillator or noise
    CAUSE_NOISE_BAND = 2,  // a voice's noise band-pass
    CAUSE_LOWPASS = 3,     // a voice's lowpass
    CAUSE_HIGHPASS = 4,    // a voice's highpass
    CAUSE_VOICE_SUM = 5,   // finite voices whose sum overflowed
    CAUSE_EFFECT = 6,      // an effect slot's output (or its feedback)
};

struct NonFiniteLog {
    uint32_t drops;       // voice blocks, voice sums and effect blocks dropped
    uint32_t firstBlock;  // the instrument's block number of the first drop
    int32_t cause;        // of the first drop
    int32_t effectSlot;   // for CAUSE_EFFECT
    int32_t effectKind;
    float settings[2];  // a voice's: cutoff and resonance, frequency and bandwidth, or volume
    uint32_t voicesEnded;  // voices ended for running away

    // Counts one drop; the first also keeps its block, cause and settings.
    void record(uint32_t block, int32_t firstCause, float setting0, float setting1);
    void recordEffect(uint32_t block, int32_t slot, int32_t kind);
};

// "its lowpass runs away at resonance 0.95 and cutoff 0.50", truncated to
// fit; an effect's setting is read from the instrument's parameters.
// Allocates nothing.
void describeNonFiniteCause(const NonFiniteLog& log, const float* params, char* text,
                            uint32_t size);
// The one warning line for an instrument that dropped anything, e.g.
// "warning: instrument 3 (lead) ran away at 0:01.37 (...); its sound was
// dropped there, 1 voice ended" (the name where there is one); false, and
// nothing written, when it dropped nothing.
bool nonFiniteWarning(const NonFiniteLog& log, const float* params, uint32_t slot,
                      uint32_t sampleRate, char* text, uint32_t size, const char* name = nullptr);
// Writes the warning line of every instrument that dropped anything (the
// render tool's report after a render), named by names[slot] where given;
// returns how many it wrote.
uint32_t printNonFiniteWarnings(const Synth& synth, std::FILE* stream, const char* const* names = nullptr,
                                uint32_t nameCount = 0);
