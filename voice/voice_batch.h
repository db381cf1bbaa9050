// The per-voice work of one or several instruments in a block that can
// share vectors, gathered stage by stage however few voices each instrument
// plays: first the noise bands, then the oscillators, then the voice
// filters, grouped by the stages they run. A group that fills up runs at
// once (a voice filter group only after every queued oscillator); the
// voices in it are ready for that stage, and no voice reads another's
// state, so each voice gets exactly what it gets on its own.
#pragma once
#include "synth/stereo_buffer.h"
#include "voice/voice_filter_lanes.h"
#include "wavetable/unison_batch.h"

struct KernelTable;
struct SynthTables;
struct Voice;

struct VoiceBatch {
    FilterGroup noiseBands;
    UnisonBatch oscillators;
    // By the stages they run: lowpass only, highpass only, both.
    FilterGroup voiceFilters[3];
    const KernelTable* kernels;

    void clear(const KernelTable& table);
    void addNoiseBand(VoiceFilter* lowpass, VoiceFilter* highpass, float* left, float* right);
    // Whether the voice's oscillator sounds (and was queued).
    bool addOscillator(const SynthTables& tables, const float* params, Voice& voice, float velocityScale,
                       StereoBuffer buffer);
    void addVoiceFilters(bool lowpass, bool highpass, VoiceFilter* lowpassFilter, VoiceFilter* highpassFilter,
                         float* left, float* right);
    void runNoiseBands();
    // The queued oscillators, then the voice filters.
    void runVoiceStages();
};
