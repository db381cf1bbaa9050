// A stereo voice filter: a four-stage ladder lowpass with resonance and a
// cubic soft clip on its output, or a biquad highpass. Both channels run
// as two lanes of one four-lane vector; the record is 16-byte aligned.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

struct SynthTables;

enum FilterMode : int32_t {
    FILTER_LOWPASS = 0,
    FILTER_HIGHPASS = 1,  // any non-zero mode acts as the highpass
};

// The corner frequency a cutoff parameter sets (clamped to 0..1 first):
// 30 Hz at 0, 20,030 Hz (lowpass) or 10,030 Hz (highpass) at 1.
float filterCornerHz(float cutoff, int32_t mode);
// The highest resonance the filter uses: above it the ladder would ring on
// its own at most corners.
const float MAX_RESONANCE = 0.9f;
// The resonance the filter uses: the parameter held to 0..MAX_RESONANCE.
float filterResonance(float resonance);

// Four single-precision lanes: lane 0 left, lane 1 right, lanes 2-3 zero.
struct alignas(16) FilterLanes {
    float lane[4];
};

struct alignas(16) VoiceFilter {
    FilterLanes lpPrevIn;
    FilterLanes lpStage1;
    FilterLanes lpStage2;
    FilterLanes lpStage3;
    FilterLanes lpStage4;
    FilterLanes hpIn1;
    FilterLanes hpIn2;
    FilterLanes hpOut1;
    FilterLanes hpOut2;
    float lpK;
    float lpP;
    float lpR;
    float hpA1, hpA2;
    float hpB0, hpB1, hpB2;

    // Coefficients of one mode from cutoff and resonance, both nominally 0..1.
    void setup(const SynthTables& tables, float cutoff, float resonance, int32_t mode);
    // Filters BLOCK_FRAMES frames in place, one voice in scalar lanes: the
    // model of the grouped passes the engine runs.
    void process(int32_t mode, StereoBuffer buffer);
};

// The state each mode carries from frame to frame, listed once, in the
// order of the chain's own (voice/voice_filter_chain.h): the lowpass's
// previous input and stages 1 to 4; the highpass's in1, in2, out1, out2.
const uint32_t LOWPASS_FIELDS = 5;
const uint32_t HIGHPASS_FIELDS = 4;
constexpr FilterLanes VoiceFilter::*LOWPASS_STATE[LOWPASS_FIELDS] = {
    &VoiceFilter::lpPrevIn, &VoiceFilter::lpStage1, &VoiceFilter::lpStage2, &VoiceFilter::lpStage3,
    &VoiceFilter::lpStage4};
constexpr FilterLanes VoiceFilter::*HIGHPASS_STATE[HIGHPASS_FIELDS] = {&VoiceFilter::hpIn1, &VoiceFilter::hpIn2,
                                                                      &VoiceFilter::hpOut1, &VoiceFilter::hpOut2};
