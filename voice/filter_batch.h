// The filters of every voice of one or several instruments in a block,
// gathered stage by stage so that they share vectors however few voices
// each instrument plays: first the noise bands, then the voice filters,
// grouped by the stages they run. A group that fills up runs at once; the
// voices in it are ready for that stage, and no voice's filter reads
// another's, so each voice gets exactly what it gets on its own.
#pragma once
#include "support/simd_path.h"
#include "voice/voice_filter_lanes.h"

struct FilterBatch {
    FilterGroup noiseBands;
    // By the stages they run: lowpass only, highpass only, both.
    FilterGroup voiceFilters[3];
    SimdPath path;

    void clear(SimdPath simd);
    void addNoiseBand(VoiceFilter* lowpass, VoiceFilter* highpass, float* left, float* right);
    void addVoiceFilters(bool lowpass, bool highpass, VoiceFilter* lowpassFilter, VoiceFilter* highpassFilter,
                         float* left, float* right);
    void runNoiseBands();
    void runVoiceFilters();
};
