#include "voice/voice_batch.h"

#include "synth/instrument.h"

void VoiceBatch::clear(SimdPath simd) {
    path = simd;
    noiseBands.clear(true, true);
    oscillators.clear();
    voiceFilters[0].clear(true, false);
    voiceFilters[1].clear(false, true);
    voiceFilters[2].clear(true, true);
}

static void runAndClear(FilterGroup& group, SimdPath path) {
    processFilterGroup(group, path);
    group.clear(group.runsLowpass, group.runsHighpass);
}

void VoiceBatch::addNoiseBand(VoiceFilter* lowpass, VoiceFilter* highpass, float* left, float* right) {
    noiseBands.add(lowpass, highpass, left, right);
    if (noiseBands.full()) runAndClear(noiseBands, path);
}

bool VoiceBatch::addOscillator(const SynthTables& tables, const float* params, Voice& voice,
                               float velocityScale, StereoBuffer buffer) {
    if (oscillators.full()) oscillators.run(path);
    return voice.oscillator.queue(tables, params, voice, velocityScale, buffer, oscillators);
}

void VoiceBatch::addVoiceFilters(bool lowpass, bool highpass, VoiceFilter* lowpassFilter,
                                 VoiceFilter* highpassFilter, float* left, float* right) {
    if (!lowpass && !highpass) return;
    FilterGroup& group = voiceFilters[(lowpass ? 0 : 1) + (lowpass && highpass ? 2 : 0)];
    group.add(lowpassFilter, highpassFilter, left, right);
    if (group.full()) {
        oscillators.run(path);
        runAndClear(group, path);
    }
}

void VoiceBatch::runNoiseBands() { runAndClear(noiseBands, path); }

void VoiceBatch::runVoiceStages() {
    oscillators.run(path);
    for (FilterGroup& group : voiceFilters) runAndClear(group, path);
}
