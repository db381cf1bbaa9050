/*
 * Queues voices into one pending group per stage and hands a group to the kernel table when it
 * fills or when the caller runs that stage; clear must come first, since it sets the table every
 * later call uses.
 */
#include "voice/voice_batch.h"

#include "synth/instrument.h"
#include "synth/kernel_table.h"

void VoiceBatch::clear(const KernelTable& table) {
    kernels = &table;
    noiseBands.clear(true, true);
    oscillators.clear();
    // Slots by stages run: 0 lowpass only, 1 highpass only, 2 both, the layout addVoiceFilters
    // indexes.
    voiceFilters[0].clear(true, false);
    voiceFilters[1].clear(false, true);
    voiceFilters[2].clear(true, true);
}

static void runAndClear(FilterGroup& group, const KernelTable& kernels) {
    kernels.filterGroup(group);
    // Clearing keeps the group's own stage flags, so it stays the same kind of group.
    group.clear(group.runsLowpass, group.runsHighpass);
}

void VoiceBatch::addNoiseBand(VoiceFilter* lowpass, VoiceFilter* highpass, float* left, float* right) {
    noiseBands.add(lowpass, highpass, left, right);
    if (noiseBands.full()) runAndClear(noiseBands, *kernels);
}

bool VoiceBatch::addOscillator(const SynthTables& tables, const float* params, Voice& voice,
                               float velocityScale, StereoBuffer buffer) {
    if (oscillators.full()) oscillators.run(*kernels);
    return voice.oscillator.queue(tables, params, voice, velocityScale, buffer, oscillators);
}

void VoiceBatch::addVoiceFilters(bool lowpass, bool highpass, VoiceFilter* lowpassFilter,
                                 VoiceFilter* highpassFilter, float* left, float* right) {
    if (!lowpass && !highpass) return;
    // Lowpass only gives 0 + 0, highpass only 1 + 0, both 0 + 2.
    FilterGroup& group = voiceFilters[(lowpass ? 0 : 1) + (lowpass && highpass ? 2 : 0)];
    group.add(lowpassFilter, highpassFilter, left, right);
    if (group.full()) {
        // Queued oscillators run first, so that these voices' buffers hold their oscillator output
        // before the filters read them.
        oscillators.run(*kernels);
        runAndClear(group, *kernels);
    }
}

void VoiceBatch::runNoiseBands() { runAndClear(noiseBands, *kernels); }

void VoiceBatch::runVoiceStages() {
    oscillators.run(*kernels);
    for (FilterGroup& group : voiceFilters) runAndClear(group, *kernels);
}
