// Envelopes, LFOs and the ten-route modulation matrix of one voice. All of
// it runs once per block: sources are stepped lazily, only when a route
// names them, and each route's value is the factor its target is scaled by.
#include "voice/mod_matrix.h"

#include "support/maths.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

// 1/44100 in single precision: the envelope speeds were tuned at 44.1 kHz
// and grow with the sample rate.
static const float SECONDS_PER_SAMPLE_AT_44K1 = 2.2675737e-05f;
static const float ENVELOPE_SPEED = 0.0005f;
// An attack or release of 0 still takes a finite step.
static const float ENVELOPE_TIME_FLOOR = 1e-9f;
static const float ENVELOPE_STEP_SCALE = 0.94f;
// Released envelopes end once they fall to this level.
static const float ENVELOPE_DONE_LEVEL = 0.001f;
// Keeps the decay's step from vanishing at the sustain level.
static const float DECAY_OFFSET = 0.01f;

static const float LFO_SPEED = 50.0f;
static const float INVERSE_TWO_PI = 0.15915494f;

// A route's parameters: source, amount, target, three per route from here.
static const int FIRST_ROUTE_PARAM = ROUTE0_SOURCE;
static const int PARAMS_PER_ROUTE = 3;

void Envelope::start() {
    level = 0.0f;
    stage = STAGE_ATTACK;
}

void Envelope::release() { stage = STAGE_RELEASE; }

bool Envelope::finished() const { return stage == STAGE_DONE; }

float Envelope::step(const SynthTables& tables, const float* params, int firstParam, float decayScale) {
    const float attack = params[firstParam];
    const float decay = params[firstParam + 1];
    const float sustainParam = params[firstParam + 2];
    const float releaseParam = params[firstParam + 3];
    const float curve = params[firstParam + 4];

    const float k =
        ((float(tables.sampleRate) * SECONDS_PER_SAMPLE_AT_44K1) * ENVELOPE_SPEED) * float(BLOCK_FRAMES);
    const float attackStep =
        -Math::log10(ENVELOPE_STEP_SCALE * Math::max(Math::pow(attack, 3.0f), ENVELOPE_TIME_FLOOR)) * k;
    const float d = Math::pow(decay * decayScale, 3.0f);
    const float decayStep = d <= 0.0f ? -1.0f : (Math::log10(ENVELOPE_STEP_SCALE * d) * 0.25f) * k;
    const float sustain = Math::max(sustainParam, 0.0f);
    const float releaseStep =
        (Math::log10(ENVELOPE_STEP_SCALE * Math::max(Math::pow(releaseParam, 3.0f), ENVELOPE_TIME_FLOOR)) *
         0.25f) *
        k;

    switch (stage) {
        case STAGE_ATTACK:
            level = level + attackStep;
            if (level >= 1.0f) {
                level = 1.0f;
                stage = STAGE_DECAY;
            }
            break;
        case STAGE_DECAY:
            // With a sustain of 1 the quotient is infinite, pow gives 0 and
            // the stage ends at once.
            level =
                level + Math::pow(((level - sustain) + DECAY_OFFSET) / (1.0f - sustain), curve) * decayStep;
            if (level <= sustain) {
                level = sustain;
                stage = STAGE_SUSTAIN;
            }
            break;
        case STAGE_SUSTAIN:
            // Follows a moving sustain level at the decay speed.
            if (level < sustain) {
                level = level - decayStep;
                if (level > sustain) level = sustain;
            } else if (level > sustain) {
                level = level + decayStep;
                if (level < sustain) level = sustain;
            }
            break;
        case STAGE_RELEASE:
            level = level + Math::pow(level, curve) * releaseStep;
            if (level <= ENVELOPE_DONE_LEVEL) {
                level = 0.0f;
                stage = STAGE_DONE;
            }
            break;
        default:
            break;
    }
    return level;
}

void Lfo::setPhase(float value) { phase = value; }

float Lfo::step(const SynthTables& tables, const float* params, int firstParam) {
    const float rate = params[firstParam];
    const float depth = params[firstParam + 1];
    const float shape = params[firstParam + 2];

    const float increment = (((rate * rate) / float(tables.sampleRate)) * float(BLOCK_FRAMES)) * LFO_SPEED;

    float s;
    if (shape < 0.2f) {
        s = Math::sin(phase) + 0.5f;
    } else if (shape < 0.4f) {
        s = Math::wrapTwoPi(phase) / PI;
    } else if (shape < 0.6f) {
        s = 1.0f - Math::wrapTwoPi(phase) / PI;
    } else if (shape < 0.8f) {
        s = phase < PI ? 1.0f : 0.0f;
    } else {
        // 256 steps per cycle; a phase of exactly 2 pi reads step 0 again.
        const int32_t index = roundToInt((phase * INVERSE_TWO_PI) * float(RANDOM_TABLE_SIZE));
        s = tables.randomTable[uint32_t(index) & (RANDOM_TABLE_SIZE - 1)];
    }

    phase = phase + increment;
    if (phase > TWO_PI) phase = phase - TWO_PI;

    const float depthSquared = depth * depth;
    return s * depthSquared + (1.0f - depthSquared);
}

void ModMatrix::start(float lfo1StartPhase, float lfo2StartPhase) {
    env1.start();
    env2.start();
    lfo1.setPhase(lfo1StartPhase);
    lfo2.setPhase(lfo2StartPhase);
}

void ModMatrix::release() {
    env1.release();
    env2.release();
}

bool ModMatrix::evaluate(const SynthTables& tables, const Instrument& instrument) {
    const float* params = instrument.params;
    bool lfo1Done = false, lfo2Done = false, env1Done = false, env2Done = false;
    bool running = false;

    for (uint32_t n = 0; n < MOD_ROUTES; ++n) {
        ModRoute& route = routes[n];
        const float* routeParams = params + FIRST_ROUTE_PARAM + PARAMS_PER_ROUTE * n;
        route.source = roundToInt(4.0f * routeParams[0]);
        route.target = roundToInt(16.0f * routeParams[2]);
        const float centred = (routeParams[1] - 0.5f) * 20.0f;
        route.amount = centred * centred;
        route.value = 1.0f;

        switch (route.source) {
            case SOURCE_LFO1:
                if (!lfo1Done) {
                    lfo1Out = lfo1.step(tables, params, LFO1_RATE);
                    lfo1Done = true;
                }
                route.value = lfo1Out * route.amount;
                break;
            case SOURCE_LFO2:
                if (!lfo2Done) {
                    lfo2Out = lfo2.step(tables, params, LFO2_RATE);
                    lfo2Done = true;
                }
                route.value = lfo2Out * route.amount;
                break;
            case SOURCE_ENV1:
                if (!env1Done) {
                    // Sees this block's earlier routes and the previous
                    // block's later ones.
                    const float decayScale = product(TARGET_ENV1_DECAY);
                    running = !env1.finished();
                    env1Out = env1.step(tables, params, ENV1_ATTACK, decayScale);
                    env1Done = true;
                }
                route.value = env1Out * route.amount;
                break;
            case SOURCE_ENV2:
                if (!env2Done) {
                    const float decayScale = product(TARGET_ENV2_DECAY);
                    running = !env2.finished();
                    env2Out = env2.step(tables, params, ENV2_ATTACK, decayScale);
                    env2Done = true;
                }
                route.value = env2Out * route.amount;
                break;
            default:
                break;
        }
    }
    return running;
}

float ModMatrix::product(int32_t key) const {
    float result = 1.0f;
    for (uint32_t n = 0; n < MOD_ROUTES; ++n) {
        if (routes[n].target == key) result = result * routes[n].value;
    }
    return result;
}
