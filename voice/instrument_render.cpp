// One block of one instrument: every held or still sounding voice through
// modulation, noise, pitch and glide, wavetable rebuild, oscillator and
// filters, mixed at the instrument volume; then the effect chain, which
// sleeps once the instrument has been silent for two seconds. The voices'
// noise bands, oscillators and filters are queued in a batch, which may
// hold the voices of other instruments too, and run there stage by stage.
//
// Nothing infinite, NaN or runaway-loud reaches the mix: a voice whose block
// passes the runaway bound ends there (it adds nothing, its filters start
// afresh, the instrument's effects are reset), and when what the instrument
// hands to the mix passes the bound, or anything on the way is not finite,
// the instrument adds nothing to that block, its effects start afresh and
// its voices end. Blocks within the bound pass untouched, whatever the
// stages between did with them.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "effects/effect_chain.h"
#include "effects/effect_registry.h"
#include "support/float_mode.h"
#include "support/maths.h"
#include "synth/kernel_table.h"
#include "support/memory.h"
#include "synth/finite_scan.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/param_id.h"
#include "synth/runaway_bound.h"
#include "synth/synth_tables.h"
#include "voice/voice_batch.h"

static const float SILENCE_LEVEL = 0.0001f;
static const float CHAIN_SLEEP_SECONDS = 2.0f;

// A voice's signal stays within about one before its volume; a filter that
// grew what it was given several times over is the stage that ran away.
static const float RUNAWAY_STATE_LEVEL = 4.0f;

// The largest magnitude in lanes 0 and 1 (left, right) of some of a filter's
// state fields; NaN counts as infinite. It runs only after a voice has run away.
static float lanesPeak(const VoiceFilter& filter, FilterLanes VoiceFilter::* const* fields, uint32_t count) {
    float peak = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t lane = 0; lane < 2; ++lane) {
            const float magnitude = std::fabs((filter.*fields[i]).lane[lane]);
            if (!(magnitude <= peak)) peak = std::isnan(magnitude) ? INFINITY : magnitude;
        }
    }
    return peak;
}

// How much a lowpass grew its input: its stages, or the clipped output its
// last stage gives (which passes the bound while the stages are still small).
static float lowpassGrowth(const VoiceFilter* filter) {
    if (!filter) return 0.0f;
    const float stages = lanesPeak(*filter, LOWPASS_STATE, LOWPASS_FIELDS);
    const float last = lanesPeak(*filter, &LOWPASS_STATE[LOWPASS_FIELDS - 1], 1);
    const float clipped = std::fabs(last - last * last * last / 6.0f);
    return std::fmax(stages, std::isnan(clipped) ? INFINITY : clipped);
}

// How much a highpass grew its input: its outputs over its inputs, so that a
// highpass fed by a loud stage before it is not blamed for that stage.
static float highpassGrowth(const VoiceFilter* filter) {
    if (!filter) return 0.0f;
    const float in = lanesPeak(*filter, HIGHPASS_STATE, 2);   // in1, in2
    const float out = lanesPeak(*filter, HIGHPASS_STATE + 2, 2);  // out1, out2
    return out / std::fmax(1.0f, in);
}

// The noise band's two filters grow a noise of about one.
static float noiseBandGrowth(const NoiseGenerator& noise) {
    return std::fmax(lowpassGrowth(noise.lowpass), highpassGrowth(noise.highpass));
}

// Names the stage along the voice's path that grew its signal the most; when
// none grew it and the voice came out at an ordinary level, the volume took
// it past the bound.
static void recordVoiceDrop(Instrument& instrument, const Voice& voice, StereoBuffer sound) {
    const float* params = instrument.params;
    NonFiniteLog& log = instrument.nonFinite;
    uint32_t block = instrument.blocksRendered;
    const float noise = voice.noise.banded() ? noiseBandGrowth(voice.noise) : 0.0f;
    // The lowpass is fed the noise band's output, about as large as its growth.
    const float lowpass =
        params[LP_ON] > 0.5f ? lowpassGrowth(voice.lowpass) / std::fmax(1.0f, noise) : 0.0f;
    const float highpass = params[HP_ON] > 0.5f ? highpassGrowth(voice.highpass) : 0.0f;
    const float most = std::fmax(noise, std::fmax(lowpass, highpass));
    if (!(most > RUNAWAY_STATE_LEVEL)) {
        const bool ordinary = blockIsFinite(sound) && !(blockPeak(sound) > RUNAWAY_STATE_LEVEL);
        log.record(block, ordinary ? CAUSE_VOLUME : CAUSE_VOICE, params[VOLUME], 0.0f);
    } else if (lowpass == most) {
        log.record(block, CAUSE_LOWPASS, params[LP_CUTOFF] * voice.mod.product(TARGET_LP_CUTOFF),
                   params[LP_RESONANCE] * voice.mod.product(TARGET_LP_RESONANCE));
    } else if (highpass == most) {
        log.record(block, CAUSE_HIGHPASS, params[HP_CUTOFF] * voice.mod.product(TARGET_HP_CUTOFF),
                   params[HP_RESONANCE] * voice.mod.product(TARGET_HP_RESONANCE));
    } else {
        log.record(block, CAUSE_NOISE_BAND, params[NOISE_FREQUENCY], params[NOISE_BANDWIDTH]);
    }
}

static void zeroFilter(VoiceFilter* filter) {
    if (filter) zeroMemory(filter, sizeof(VoiceFilter));
}

// Modulation, then the raw noise, for each voice in turn; the noise band
// of every voice whose noise has one is queued.
void Instrument::startBlock(const SynthTables& tables, VoiceBatch& batch) {
    enableFlushToZero();
    BlockVoices& block = blockVoices;
    block.count = 0;
    for (Voice& voice : voices) {
        if (voice.active || voice.sounding) block.voices[block.count++] = &voice;
    }
    for (uint32_t n = 0; n < block.count; ++n) {
        Voice& voice = *block.voices[n];
        silenceTime = 0.0f;
        voice.age += 1;
        bool running = voice.mod.evaluate(tables, *this);
        lfo1Phase = voice.mod.lfo1.phase;
        lfo2Phase = voice.mod.lfo2.phase;

        // A released voice whose envelope has finished is silenced here.
        float velocityScale = float(voice.velocity) * 0.0078125f;
        if (!running && !voice.active) velocityScale = 0.0f;
        block.velocityScales[n] = velocityScale;

        voice.noise.setup(tables, *this, voice.mod, velocityScale);
        StereoBuffer buffer = voiceBuffer(n);
        block.noiseSounding[n] = voice.noise.read(tables, buffer);
        if (voice.noise.banded()) {
            batch.addNoiseBand(voice.noise.lowpass, voice.noise.highpass, buffer.left, buffer.right);
        }
    }
}

// Pitch and glide, the wavetable rebuild every fourth block, the oscillator;
// the voice filters queued, each voice set up with its own modulation.
void Instrument::playBlock(const SynthTables& tables, VoiceBatch& batch) {
    const BlockVoices& block = blockVoices;
    const bool lowpassOn = params[LP_ON] > 0.5f;
    const bool highpassOn = params[HP_ON] > 0.5f;
    for (uint32_t n = 0; n < block.count; ++n) {
        Voice& voice = *block.voices[n];
        float target = ((voice.detune * Math::pow(params[PITCH_RANDOM], 3.0f)) * 8.0f) +
                       tables.noteFrequencyTable[voice.note & 127];
        if (params[GLIDE] > 0.0f && voice.frequency > 0.0f) {
            target = voice.frequency + (target - voice.frequency) / (params[GLIDE] * 10.0f + 1.0f);
        }
        voice.frequency = target;

        if ((voice.age & 3) == 1) {
            voice.oscillator.buildSpectrum(tables, params, voice.mod, &sharedSpectrum);
            bool drifted = voice.oscillator.driftSpectrum(tables, params);
            batch.oscillators.addBuild(voice.oscillator, drifted);
        }
        StereoBuffer buffer = voiceBuffer(n);
        bool oscSounding = batch.addOscillator(tables, params, voice, block.velocityScales[n], buffer);
        voice.sounding = block.noiseSounding[n] || oscSounding;

        if (lowpassOn) {
            voice.lowpass->setup(tables, params[LP_CUTOFF] * voice.mod.product(TARGET_LP_CUTOFF),
                                 params[LP_RESONANCE] * voice.mod.product(TARGET_LP_RESONANCE),
                                 FILTER_LOWPASS);
        }
        if (highpassOn) {
            voice.highpass->setup(tables, params[HP_CUTOFF] * voice.mod.product(TARGET_HP_CUTOFF),
                                  params[HP_RESONANCE] * voice.mod.product(TARGET_HP_RESONANCE),
                                  FILTER_HIGHPASS);
        }
        batch.addVoiceFilters(lowpassOn, highpassOn, voice.lowpass, voice.highpass, buffer.left, buffer.right);
    }
}

void Instrument::updateEffects(Random& random) {
    // Settled slots stay as they are whatever follows; this looks at a few
    // words, where the voices below are sixteen records.
    if (effectSlotsSettled(*this)) return;
    // The chain runs when a voice is rendered (that resets the timer) or
    // the instrument has not yet been silent for long.
    bool awake = silenceTime < CHAIN_SLEEP_SECONDS;
    for (const Voice& voice : voices) awake = awake || voice.active || voice.sounding;
    if (awake) updateEffectSlots(random, *this);
}

bool Instrument::effectsSettled() const { return effectSlotsSettled(*this); }

float Instrument::render(const SynthTables& tables, StereoBuffer output, VoiceBatch& batch) {
    batch.clear(kernels());
    startBlock(tables, batch);
    batch.runNoiseBands();
    playBlock(tables, batch);
    batch.runVoiceStages();
    return finishBlock(tables, output);
}

// A voice that ran away is over: it adds nothing, its filters start from
// zero so the next note in its slot starts clean, and it goes idle, so the
// pool takes it first (its frequency stays, for glide).
static void endVoice(Instrument& instrument, Voice& voice) {
    zeroFilter(voice.noise.lowpass);
    zeroFilter(voice.noise.highpass);
    zeroFilter(voice.lowpass);
    zeroFilter(voice.highpass);
    voice.active = 0;
    voice.sounding = 0;
    instrument.nonFinite.voicesEnded += 1;
}

// The instrument ran away as a whole: it adds nothing to this block, every
// effect slot starts afresh and every voice it was playing ends. The stage
// to blame is the slot that grew the block most past the bound, or the
// voices when they came in past it and no slot grew them much.
static void dropRunawayBlock(Instrument& instrument, StereoBuffer output, const ChainVerdict& chain,
                             bool voicesOverBound) {
    NonFiniteLog& log = instrument.nonFinite;
    const bool slotToBlame = chain.blamedSlot >= 0 &&
                             (chain.nonFinite || !voicesOverBound || chain.blamedGain > RUNAWAY_EFFECT_GAIN);
    if (slotToBlame) {
        log.recordEffect(instrument.blocksRendered, chain.blamedSlot, chain.blamedKind);
    } else {
        log.record(instrument.blocksRendered, CAUSE_VOICE_SUM, instrument.params[VOLUME], 0.0f);
    }
    zeroMemory(output.left, BLOCK_FRAMES * sizeof(float));
    zeroMemory(output.right, BLOCK_FRAMES * sizeof(float));
    resetEffectSlots(instrument);
    for (uint32_t n = 0; n < instrument.blockVoices.count; ++n) {
        Voice& voice = *instrument.blockVoices.voices[n];
        if (voice.active || voice.sounding) endVoice(instrument, voice);
    }
}

float Instrument::finishBlock(const SynthTables& tables, StereoBuffer output) {
    const bool contain = runawayContainment();
    // A voice's raw samples reach output units through the volume, the mix
    // and the master scale, all fixed for the block: one bound serves them all.
    const uint32_t voiceBound = runawayBoundExponent(gainFromParam(params[VOLUME]) * outputScale);
    // Each voice's block enters the output in voice order.
    bool mixed = false;
    bool ended = false;
    for (uint32_t n = 0; n < blockVoices.count; ++n) {
        Voice& voice = *blockVoices.voices[n];
        StereoBuffer buffer = voiceBuffer(n);
        if (contain && !blockWithinBound(buffer, voiceBound)) {
            recordVoiceDrop(*this, voice, buffer);
            endVoice(*this, voice);
            ended = true;
            continue;
        }
        mixAdd(output, buffer, BLOCK_FRAMES, params[VOLUME]);
        mixed = true;
    }
    // The effects have taken in the ended voices' bursts: they start afresh.
    if (ended) resetEffectSlots(*this);

    // What the instrument hands to the mix is judged against the bound in
    // output units; on the way, a stage may pass it, as long as a later one
    // brings the level back.
    const uint32_t bound = runawayBoundExponent(outputScale);
    const bool voicesOverBound = contain && mixed && !blockWithinBound(output, bound);
    ChainVerdict chain = {false, voicesOverBound, -1, EFFECT_NONE, 0.0f};
    // Finite voices can overflow together, at a high volume.
    chain.nonFinite = voicesOverBound && !blockIsFinite(output);
    if (!chain.nonFinite && silenceTime < CHAIN_SLEEP_SECONDS) {
        chain = runEffectChain(tables, *this, output, voicesOverBound);
    }
    if (contain && (chain.nonFinite || chain.overBound)) {
        dropRunawayBlock(*this, output, chain, voicesOverBound);
    }

    float meanLeft, meanRight;
    meanAbsLevel(output, &meanLeft, &meanRight);
    float mean = (meanRight + meanLeft) * 0.5f;
    // A NaN level neither grows nor resets the timer.
    if (std::fabs(mean) < SILENCE_LEVEL) silenceTime += 512.0f / float(double(tables.sampleRate));
    blocksRendered += 1;
    return mean;
}
