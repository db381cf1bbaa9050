// One block of one instrument: every held or still sounding voice through
// modulation, noise, pitch and glide, wavetable rebuild, oscillator and
// filters, mixed at the instrument volume; then the effect chain, which
// sleeps once the instrument has been silent for two seconds.
//
// Nothing infinite or NaN leaves a voice or enters the chain: a voice whose
// block is not finite adds nothing and starts its filters afresh, and a sum
// of finite voices that overflows is dropped before the chain (the chain
// guards each of its slots). Finite blocks pass untouched.
#include <cmath>
#include <cstring>

#include "effects/effect_chain.h"
#include "support/float_mode.h"
#include "support/maths.h"
#include "support/simd_path.h"
#include "support/memory.h"
#include "synth/finite_scan.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"
#include "voice/voice_filter_lanes.h"

static const float SILENCE_LEVEL = 0.0001f;
static const float CHAIN_SLEEP_SECONDS = 2.0f;

// A filter record holding a value this large (its coefficients stay below
// ten) is running away: a ladder's output overflows when its last stage
// passes about 1e13.
static const float RUNAWAY_LEVEL = 1.0e6f;

// Reads the record as plain floats, so it needs nothing of the filter's
// layout; the check runs only after a voice has gone non-finite.
static bool runsAway(const VoiceFilter* filter) {
    if (!filter) return false;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(filter);
    for (uint32_t i = 0; i < sizeof(VoiceFilter) / sizeof(float); ++i) {
        float value;
        std::memcpy(&value, bytes + i * sizeof(float), sizeof value);
        if (!(std::fabs(value) <= RUNAWAY_LEVEL)) return true;  // NaN too
    }
    return false;
}

// Names the first stage along the voice's path that ran away.
static void recordVoiceDrop(Instrument& instrument, const Voice& voice) {
    const float* params = instrument.params;
    NonFiniteLog& log = instrument.nonFinite;
    uint32_t block = instrument.blocksRendered;
    if (runsAway(voice.noise.lowpass) || runsAway(voice.noise.highpass)) {
        log.record(block, CAUSE_NOISE_BAND, params[NOISE_FREQUENCY], params[NOISE_BANDWIDTH]);
    } else if (params[LP_ON] > 0.5f && runsAway(voice.lowpass)) {
        log.record(block, CAUSE_LOWPASS, params[LP_CUTOFF] * voice.mod.product(TARGET_LP_CUTOFF),
                   params[LP_RESONANCE] * voice.mod.product(TARGET_LP_RESONANCE));
    } else if (params[HP_ON] > 0.5f && runsAway(voice.highpass)) {
        log.record(block, CAUSE_HIGHPASS, params[HP_CUTOFF] * voice.mod.product(TARGET_HP_CUTOFF),
                   params[HP_RESONANCE] * voice.mod.product(TARGET_HP_RESONANCE));
    } else {
        log.record(block, CAUSE_VOICE, 0.0f, 0.0f);
    }
}

static void zeroFilter(VoiceFilter* filter) {
    if (filter) zeroMemory(filter, sizeof(VoiceFilter));
}

namespace {

// The voices of one group and what their first steps leave for the next.
struct VoiceGroup {
    Voice* voices[VOICE_GROUP];
    float velocityScales[VOICE_GROUP];
    bool noiseSounding[VOICE_GROUP];
    uint32_t count;
};

// Modulation, then the raw noise, for each voice in turn.
void startVoices(const SynthTables& tables, Instrument& instrument, VoiceGroup& group) {
    for (uint32_t n = 0; n < group.count; ++n) {
        Voice& voice = *group.voices[n];
        instrument.silenceTime = 0.0f;
        voice.age += 1;
        bool running = voice.mod.evaluate(tables, instrument);
        instrument.lfo1Phase = voice.mod.lfo1.phase;
        instrument.lfo2Phase = voice.mod.lfo2.phase;

        // A released voice whose envelope has finished is silenced here.
        float velocityScale = float(voice.velocity) * 0.0078125f;
        if (!running && !voice.active) velocityScale = 0.0f;
        group.velocityScales[n] = velocityScale;

        voice.noise.setup(tables, instrument, voice.mod, velocityScale);
        group.noiseSounding[n] = voice.noise.read(tables, instrument.voiceBuffer(n));
    }
}

// The noise band of every voice whose noise has one: lowpass, then highpass.
void bandNoise(Instrument& instrument, VoiceGroup& group, SimdPath path) {
    FilterGroup band;
    band.clear(true, true);
    for (uint32_t n = 0; n < group.count; ++n) {
        NoiseGenerator& noise = group.voices[n]->noise;
        if (!noise.banded()) continue;
        StereoBuffer buffer = instrument.voiceBuffer(n);
        band.add(noise.lowpass, noise.highpass, buffer.left, buffer.right);
    }
    processFilterGroup(band, path);
}

// Pitch and glide, the wavetable rebuild every fourth block, the oscillator.
void playOscillators(const SynthTables& tables, Instrument& instrument, VoiceGroup& group) {
    const float* params = instrument.params;
    for (uint32_t n = 0; n < group.count; ++n) {
        Voice& voice = *group.voices[n];
        float target = ((voice.detune * Math::pow(params[PITCH_RANDOM], 3.0f)) * 8.0f) +
                       tables.noteFrequencyTable[voice.note & 127];
        if (params[GLIDE] > 0.0f && voice.frequency > 0.0f) {
            target = voice.frequency + (target - voice.frequency) / (params[GLIDE] * 10.0f + 1.0f);
        }
        voice.frequency = target;

        if ((voice.age & 3) == 1) {
            voice.oscillator.buildSpectrum(tables, params, voice.mod);
            bool drifted = voice.oscillator.driftSpectrum(tables, params);
            voice.oscillator.buildWavetable(drifted);
        }
        bool oscSounding = voice.oscillator.render(tables, params, voice, group.velocityScales[n],
                                                   instrument.voiceBuffer(n));
        voice.sounding = group.noiseSounding[n] || oscSounding;
    }
}

// The voice filters, each voice set up with its own modulation.
void filterVoices(const SynthTables& tables, Instrument& instrument, VoiceGroup& group, SimdPath path) {
    const float* params = instrument.params;
    FilterGroup filters;
    filters.clear(params[LP_ON] > 0.5f, params[HP_ON] > 0.5f);
    if (!filters.runsLowpass && !filters.runsHighpass) return;
    for (uint32_t n = 0; n < group.count; ++n) {
        Voice& voice = *group.voices[n];
        if (filters.runsLowpass) {
            voice.lowpass->setup(tables, params[LP_CUTOFF] * voice.mod.product(TARGET_LP_CUTOFF),
                                 params[LP_RESONANCE] * voice.mod.product(TARGET_LP_RESONANCE),
                                 FILTER_LOWPASS);
        }
        if (filters.runsHighpass) {
            voice.highpass->setup(tables, params[HP_CUTOFF] * voice.mod.product(TARGET_HP_CUTOFF),
                                  params[HP_RESONANCE] * voice.mod.product(TARGET_HP_RESONANCE),
                                  FILTER_HIGHPASS);
        }
        StereoBuffer buffer = instrument.voiceBuffer(n);
        filters.add(voice.lowpass, voice.highpass, buffer.left, buffer.right);
    }
    processFilterGroup(filters, path);
}

// A group of voices, stage by stage. Voices never read each other's state,
// so this is each voice rendered on its own, in order; their blocks enter
// the output in voice order. Returns whether any voice added its block.
bool renderVoices(const SynthTables& tables, Instrument& instrument, VoiceGroup& group,
                  StereoBuffer output, SimdPath path) {
    startVoices(tables, instrument, group);
    bandNoise(instrument, group, path);
    playOscillators(tables, instrument, group);
    filterVoices(tables, instrument, group, path);
    bool mixed = false;
    for (uint32_t n = 0; n < group.count; ++n) {
        Voice& voice = *group.voices[n];
        StereoBuffer buffer = instrument.voiceBuffer(n);
        if (!blockIsFinite(buffer)) {
            recordVoiceDrop(instrument, voice);
            zeroFilter(voice.noise.lowpass);
            zeroFilter(voice.noise.highpass);
            zeroFilter(voice.lowpass);
            zeroFilter(voice.highpass);
            continue;
        }
        mixAdd(output, buffer, BLOCK_FRAMES, instrument.params[VOLUME]);
        mixed = true;
    }
    return mixed;
}

}  // namespace

void Instrument::updateEffects(Random& random) {
    // The chain runs when a voice is rendered (that resets the timer) or
    // the instrument has not yet been silent for long.
    bool awake = silenceTime < CHAIN_SLEEP_SECONDS;
    for (const Voice& voice : voices) awake = awake || voice.active || voice.sounding;
    if (awake) updateEffectSlots(random, *this);
}

float Instrument::render(const SynthTables& tables, StereoBuffer output) {
    enableFlushToZero();
    const SimdPath path = simdPath();
    bool mixed = false;
    VoiceGroup group;
    group.count = 0;
    for (Voice& voice : voices) {
        if (!voice.active && !voice.sounding) continue;
        group.voices[group.count++] = &voice;
        if (group.count == VOICE_GROUP) {
            if (renderVoices(tables, *this, group, output, path)) mixed = true;
            group.count = 0;
        }
    }
    if (group.count > 0 && renderVoices(tables, *this, group, output, path)) mixed = true;
    // Finite voices can still overflow together, at a high volume.
    if (mixed && !blockIsFinite(output)) {
        nonFinite.record(blocksRendered, CAUSE_VOICE_SUM, params[VOLUME], 0.0f);
        zeroMemory(output.left, BLOCK_FRAMES * sizeof(float));
        zeroMemory(output.right, BLOCK_FRAMES * sizeof(float));
    }
    if (silenceTime < CHAIN_SLEEP_SECONDS) runEffectChain(tables, *this, output);

    float meanLeft, meanRight;
    meanAbsLevel(output, &meanLeft, &meanRight);
    float mean = (meanRight + meanLeft) * 0.5f;
    // A NaN level neither grows nor resets the timer.
    if (std::fabs(mean) < SILENCE_LEVEL) silenceTime += 512.0f / float(double(tables.sampleRate));
    blocksRendered += 1;
    return mean;
}
