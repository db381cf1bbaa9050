// Several voices' filters over one block at once: both channels of a voice
// in neighbouring lanes, as many voices to a vector as it has lanes for
// (two in SSE2, four in AVX2, eight in AVX-512). The ladder and the
// biquad are chains where each frame waits for the last, so lanes cost
// almost nothing extra, and a voice's lowpass and highpass run in the same
// pass, frame by frame, so the highpass waits for nothing. Every lane does
// the operations of the single-voice filter in its order, and each voice's
// state is cleared or kept exactly as the single-voice filter would, so the
// results are the same bits on every path.
#pragma once
#include <cstdint>

#include "synth/constants.h"

struct VoiceFilter;

// Voices one group takes at most: four instruments' worth.
const uint32_t FILTER_GROUP_VOICES = 4 * VOICES_PER_INSTRUMENT;

struct FilterGroup {
    // Each voice's lowpass and highpass; a stage the group does not run is
    // never read.
    VoiceFilter* lowpass[FILTER_GROUP_VOICES];
    VoiceFilter* highpass[FILTER_GROUP_VOICES];
    float* left[FILTER_GROUP_VOICES];  // BLOCK_FRAMES frames each, filtered in place
    float* right[FILTER_GROUP_VOICES];
    uint32_t count;
    bool runsLowpass;
    bool runsHighpass;

    void clear(bool withLowpass, bool withHighpass) {
        count = 0;
        runsLowpass = withLowpass;
        runsHighpass = withHighpass;
    }
    void add(VoiceFilter* lowpassFilter, VoiceFilter* highpassFilter, float* l, float* r) {
        lowpass[count] = lowpassFilter;
        highpass[count] = highpassFilter;
        left[count] = l;
        right[count] = r;
        count += 1;
    }
    bool full() const { return count == FILTER_GROUP_VOICES; }
};

// A pass of the kernel (voice/voice_filter_lanes_kernel.h; the kernel
// table's filterGroup runs a whole group): up to FILTER_PASS_VOICES voices
// from `first`, channel c of voice n in lane 2n + c of the pass's vectors;
// lanes without a voice idle on silence and change nothing.
const uint32_t FILTER_PASS_VOICES = 24;

struct FilterLaneVoices {
    VoiceFilter* lowpass[FILTER_PASS_VOICES];
    VoiceFilter* highpass[FILTER_PASS_VOICES];
    float* left[FILTER_PASS_VOICES];
    float* right[FILTER_PASS_VOICES];
    uint32_t count;  // voices that carry sound; the rest idle
};

// Where idle lanes point: a filter of zeros, and one block of silence that
// they read and write back unchanged.
struct IdleLanes {
    VoiceFilter* filter;
    float* block;
};
// The voices of a pass: `count` from `first`, then idle ones up to `slots`.
FilterLaneVoices laneVoices(const FilterGroup& group, uint32_t first, uint32_t count, uint32_t slots,
                            IdleLanes idle);

// Whether every coefficient of the mode is finite: with zero state and
// input, an idle lane of the single-voice filter stays finite exactly then.
bool filterCoefficientsFinite(const VoiceFilter& filter, int32_t mode);
// Hands each sounding voice's state back after a pass: field n of lane L
// at lanes[n * stride + L]. Clears the state as the single-voice filter
// does when any of it is not finite.
void handBackGroupedState(VoiceFilter* const* filters, uint32_t count, int32_t mode, const float* lanes,
                          uint32_t stride);
