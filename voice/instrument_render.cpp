// One block of one instrument: every held or still sounding voice through
// modulation, noise, pitch and glide, wavetable rebuild, oscillator and
// filters, mixed at the instrument volume; then the effect chain, which
// sleeps once the instrument has been silent for two seconds.
#include <cmath>

#include "effects/effect_chain.h"
#include "support/float_mode.h"
#include "support/maths.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

static const float SILENCE_LEVEL = 0.0001f;
static const float CHAIN_SLEEP_SECONDS = 2.0f;

static void renderVoice(const SynthTables& tables, Instrument& instrument, Voice& voice,
                        StereoBuffer output) {
    const float* params = instrument.params;
    StereoBuffer buffer = instrument.voiceBuffer();

    instrument.silenceTime = 0.0f;
    voice.age += 1;
    bool running = voice.mod.evaluate(tables, instrument);
    instrument.lfo1Phase = voice.mod.lfo1.phase;
    instrument.lfo2Phase = voice.mod.lfo2.phase;

    // A released voice whose envelope has finished is silenced here.
    float velocityScale = float(voice.velocity) * 0.0078125f;
    if (!running && !voice.active) velocityScale = 0.0f;

    voice.noise.setup(tables, instrument, voice.mod, velocityScale);
    bool noiseSounding = voice.noise.render(tables, buffer);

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
    bool oscSounding = voice.oscillator.render(tables, params, voice, velocityScale, buffer);
    voice.sounding = noiseSounding || oscSounding;

    if (params[LP_ON] > 0.5f) {
        voice.lowpass->setup(tables, params[LP_CUTOFF] * voice.mod.product(TARGET_LP_CUTOFF),
                             params[LP_RESONANCE] * voice.mod.product(TARGET_LP_RESONANCE),
                             FILTER_LOWPASS);
        voice.lowpass->process(FILTER_LOWPASS, buffer);
    }
    if (params[HP_ON] > 0.5f) {
        voice.highpass->setup(tables, params[HP_CUTOFF] * voice.mod.product(TARGET_HP_CUTOFF),
                              params[HP_RESONANCE] * voice.mod.product(TARGET_HP_RESONANCE),
                              FILTER_HIGHPASS);
        voice.highpass->process(FILTER_HIGHPASS, buffer);
    }
    mixAdd(output, buffer, BLOCK_FRAMES, params[VOLUME]);
}

void Instrument::updateEffects(Random& random) {
    // The chain runs when a voice is rendered (that resets the timer) or
    // the instrument has not yet been silent for long.
    bool awake = silenceTime < CHAIN_SLEEP_SECONDS;
    for (const Voice& voice : voices) awake = awake || voice.active || voice.sounding;
    if (awake) updateEffectSlots(random, *this);
}

float Instrument::render(const SynthTables& tables, StereoBuffer output) {
    enableFlushToZero();
    for (Voice& voice : voices) {
        if (voice.active || voice.sounding) renderVoice(tables, *this, voice, output);
    }
    if (silenceTime < CHAIN_SLEEP_SECONDS) runEffectChain(tables, *this, output);

    float meanLeft, meanRight;
    meanAbsLevel(output, &meanLeft, &meanRight);
    float mean = (meanRight + meanLeft) * 0.5f;
    // A NaN level neither grows nor resets the timer.
    if (std::fabs(mean) < SILENCE_LEVEL) silenceTime += 512.0f / float(double(tables.sampleRate));
    return mean;
}
