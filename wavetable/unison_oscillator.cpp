// Plays the voice's 512-sample single cycle as up to ten unison pairs: the
// left phase of a pair feeds the left channel, the right phase the right;
// the two are detuned apart, each further pair is spread wider, every sample
// is driven into a hard clip at +-1 and panned. Reads round the phase times
// 511 and wrap modulo 512, so a right phase up to 1.1 after a reset and a
// phase that has run below 0 both stay inside the table.
#include "wavetable/unison_oscillator.h"

#include "platform/tick.h"
#include "support/maths.h"
#include "support/random.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"
#include "voice/mod_matrix.h"
#include "wavetable/unison_batch.h"
#include "synth/kernel_table.h"
#include "wavetable/unison_pairs.h"

static const float octaveFactors[9] = {16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f};
static const int32_t OCTAVE_LAST = 8;
// Quieter than this the block is left silent.
static const float AUDIBLE_AMP = 0.01f;
static const float FIXED_FREQUENCY_ON = 0.00001f;
// The right phase starts up to this much of a cycle after the left one.
static const float RIGHT_PHASE_OFFSET = 0.1f;
static const float DRIFT_TIME_RANGE = 100.0f;

float octaveFactor(float v) {
    int32_t octaveIndex = roundToInt(v * 8.0f);
    octaveIndex = octaveIndex < 0 ? 0 : (octaveIndex > OCTAVE_LAST ? OCTAVE_LAST : octaveIndex);
    return octaveFactors[octaveIndex];
}

void UnisonOscillator::reset() {
    Random local = {tickCount()};
    for (uint32_t p = 0; p < MAX_UNISON_PAIRS; ++p) {
        float left = local.nextUnit();
        phases[2 * p] = left;
        phases[2 * p + 1] = (local.nextUnit() * RIGHT_PHASE_OFFSET) + left;
    }
    stepRight = 0.0f;
    stepLeft = 0.0f;
    driftTime = local.nextUnit() * DRIFT_TIME_RANGE;
}

bool UnisonOscillator::render(const SynthTables& tables, const float* params, const Voice& voice,
                              float velocityScale, StereoBuffer buffer) {
    float stepsLeft[MAX_UNISON_PAIRS], stepsRight[MAX_UNISON_PAIRS];
    UnisonPairs job;
    if (!prepare(tables, params, voice, velocityScale, buffer, &job, stepsLeft, stepsRight)) return false;
    kernels().unisonPairs(job);
    return true;
}

bool UnisonOscillator::queue(const SynthTables& tables, const float* params, const Voice& voice,
                             float velocityScale, StereoBuffer buffer, UnisonBatch& batch) {
    float stepsLeft[MAX_UNISON_PAIRS], stepsRight[MAX_UNISON_PAIRS];
    UnisonPairs job;
    if (!prepare(tables, params, voice, velocityScale, buffer, &job, stepsLeft, stepsRight)) return false;
    batch.add(job);
    return true;
}

bool UnisonOscillator::prepare(const SynthTables& tables, const float* params, const Voice& voice,
                               float velocityScale, StereoBuffer buffer, UnisonPairs* job, float* stepsLeft,
                               float* stepsRight) {
    float level = (params[OSC_VOLUME] * 4.0f) * velocityScale;
    if (!(level > 0.0f)) return false;

    int32_t pairs = roundToInt(params[UNISON_COUNT] * 9.0f) + 1;
    pairs = pairs < 1 ? 1 : (pairs > int32_t(MAX_UNISON_PAIRS) ? int32_t(MAX_UNISON_PAIRS) : pairs);
    bool fixed = !(FIXED_FREQUENCY_ON > params[OSC_FIXED_FREQUENCY]);

    const ModMatrix& mod = voice.mod;
    float amp = mod.product(TARGET_OSC_VOLUME) * level;
    float detuneBase = mod.product(TARGET_OSC_DETUNE) * params[OSC_DETUNE];
    float driveBase = mod.product(TARGET_OSC_DRIVE) * params[OSC_DRIVE];
    float spreadBase = mod.product(TARGET_UNISON_SPREAD) * params[UNISON_SPREAD];
    float pitchMod = mod.product(TARGET_OSC_FREQUENCY);
    if (amp < AUDIBLE_AMP) return false;

    float sampleRate = float(tables.sampleRate);
    float detune = Math::pow(detuneBase, 3.0f) * 10.0f;
    float drive = driveBase * 32.0f + 1.0f;
    float fixedFrequency = Math::pow(params[OSC_FIXED_FREQUENCY], 2.0f) * 1000.0f;
    float spreadStep = (Math::pow(spreadBase, 4.0f) / sampleRate) * 10.0f;

    float octave = octaveFactor(params[OSC_OCTAVE]);

    float left = voice.frequency * octave + detune;
    float right = voice.frequency * octave - detune;
    if (fixed) {
        left = fixedFrequency;
        right = fixedFrequency;
    }
    left = (left * pitchMod) / sampleRate;
    right = (right * pitchMod) / sampleRate;

    float pan = params[OSC_PAN];
    float base = amp * 0.1f;
    float leftGain = pan <= 0.5f ? base : (1.0f - (pan - 0.5f) * 2.0f) * base;
    float rightGain = pan < 0.5f ? (pan * 2.0f) * base : base;

    for (int32_t p = 0; p < pairs; ++p) {
        stepsLeft[p] = left;
        stepsRight[p] = right;
        left = left + spreadStep;
        right = right - spreadStep;
    }
    *job = {wavetable, buffer.left, buffer.right, phases, stepsLeft, stepsRight,
            uint32_t(pairs), drive, leftGain, rightGain};
    stepLeft = left;
    stepRight = right;
    return true;
}
