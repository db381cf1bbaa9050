// Several voices' filters of one kind over one block at once: two voices
// (both channels each) in one SSE2 vector, four in one AVX2 vector. The
// ladder and the biquad are chains where each frame waits for the last, so
// lanes cost almost nothing extra. Every lane does the operations of the
// single-voice filter in its order, and each voice's state is cleared or
// kept exactly as the single-voice filter would, so the results are the
// same bits on every path.
#pragma once
#include <cstdint>

#include "support/simd_path.h"
#include "synth/constants.h"

struct VoiceFilter;

struct FilterGroup {
    VoiceFilter* filters[VOICES_PER_INSTRUMENT];
    float* left[VOICES_PER_INSTRUMENT];   // BLOCK_FRAMES frames each, filtered in place
    float* right[VOICES_PER_INSTRUMENT];
    uint32_t count;

    void clear() { count = 0; }
    void add(VoiceFilter* filter, float* l, float* r) {
        filters[count] = filter;
        left[count] = l;
        right[count] = r;
        count += 1;
    }
};

// Runs each filter of the group in `mode` over its block, as
// VoiceFilter::process does one at a time.
void processFilterGroup(const FilterGroup& group, int32_t mode, SimdPath path);

// The group forms on their own, for the tests: `count` voices from `first`.
void processFilterPairSse2(const FilterGroup& group, uint32_t first, int32_t mode);
void processFilterQuadAvx2(const FilterGroup& group, uint32_t first, int32_t mode);

// The shared parts of the group forms (voice_filter_lanes.cpp).
// Whether every coefficient of the mode is finite: with zero state and
// input, an idle lane of the single-voice filter stays finite exactly then.
bool filterCoefficientsFinite(const VoiceFilter& filter, int32_t mode);
// Stores one voice's lanes 0 and 1 after a grouped block and clears the
// state as the single-voice filter does when any of it is not finite.
void storeGroupedState(VoiceFilter& filter, int32_t mode, const float* const* fields);
