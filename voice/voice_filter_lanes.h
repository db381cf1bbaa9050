// Several voices' filters over one block at once: two voices (both channels
// each) in one SSE2 vector, four in one AVX2 vector. The ladder and the
// biquad are chains where each frame waits for the last, so lanes cost
// almost nothing extra, and a voice's lowpass and highpass run in the same
// pass, frame by frame, so the highpass waits for nothing. Every lane does
// the operations of the single-voice filter in its order, and each voice's
// state is cleared or kept exactly as the single-voice filter would, so the
// results are the same bits on every path.
#pragma once
#include <cstdint>

#include "support/simd_path.h"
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

// Each voice of the group through its lowpass, then its highpass (the
// stages the group runs), as VoiceFilter::process does one at a time.
void processFilterGroup(const FilterGroup& group, SimdPath path);

// Up to four voices from `first` in the lanes of one vector; lanes without
// a voice idle on silence and change nothing.
struct FilterLaneVoices {
    VoiceFilter* lowpass[4];
    VoiceFilter* highpass[4];
    float* left[4];
    float* right[4];
    uint32_t count;  // voices that carry sound; the rest idle
};

// The group forms on their own: up to four (twelve) voices, in vectors of
// two (four).
void processFilterPairSse2(const FilterGroup& group, uint32_t first, uint32_t count);
void processFilterQuadAvx2(const FilterGroup& group, uint32_t first, uint32_t count);

// The shared parts of the group forms (voice_filter_lanes.cpp).
// Where idle lanes point: a filter of zeros, and one block of silence that
// they read and write back unchanged.
struct IdleLanes {
    VoiceFilter* filter;
    float* block;
};
FilterLaneVoices laneVoices(const FilterGroup& group, uint32_t first, uint32_t count, uint32_t lanes,
                            IdleLanes idle);
// Whether every coefficient of the mode is finite: with zero state and
// input, an idle lane of the single-voice filter stays finite exactly then.
bool filterCoefficientsFinite(const VoiceFilter& filter, int32_t mode);
// Stores one voice's lanes 0 and 1 after a grouped block and clears the
// state as the single-voice filter does when any of it is not finite.
void storeGroupedState(VoiceFilter& filter, int32_t mode, const float* const* fields);
