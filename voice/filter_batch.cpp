/*
 * Queues each voice's filter pointers and buffers into groups, and runs a group through
 * processFilterGroup as soon as it is full. It then clears the group with its own stage flags, so
 * it keeps running the same stages. runNoiseBands and runVoiceFilters run whatever is left.
 */
#include "voice/filter_batch.h"

void FilterBatch::clear(SimdPath simd) {
    path = simd;
    noiseBands.clear(true, true);
    voiceFilters[0].clear(true, false);
    voiceFilters[1].clear(false, true);
    voiceFilters[2].clear(true, true);
}

static void runAndClear(FilterGroup& group, SimdPath path) {
    processFilterGroup(group, path);
    group.clear(group.runsLowpass, group.runsHighpass);
}

void FilterBatch::addNoiseBand(VoiceFilter* lowpass, VoiceFilter* highpass, float* left, float* right) {
    noiseBands.add(lowpass, highpass, left, right);
    if (noiseBands.full()) runAndClear(noiseBands, path);
}

void FilterBatch::addVoiceFilters(bool lowpass, bool highpass, VoiceFilter* lowpassFilter,
                                  VoiceFilter* highpassFilter, float* left, float* right) {
    if (!lowpass && !highpass) return;
    // Lowpass only picks 0, highpass only 1, and both 0 + 2 = 2, matching the flags clear gives
    // each group.
    FilterGroup& group = voiceFilters[(lowpass ? 0 : 1) + (lowpass && highpass ? 2 : 0)];
    group.add(lowpassFilter, highpassFilter, left, right);
    if (group.full()) runAndClear(group, path);
}

void FilterBatch::runNoiseBands() { runAndClear(noiseBands, path); }

void FilterBatch::runVoiceFilters() {
    for (FilterGroup& group : voiceFilters) runAndClear(group, path);
}
