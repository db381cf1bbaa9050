#include "effects/flanger.h"

#include <cstdio>

#include <cstring>

#include "effects/effect_registry.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

const float FLANGER_MIN_DELAY_MS = 0.1f;
const float FLANGER_TOP_DELAY_MS = 12.1f;
const float MS_PER_SECOND_INVERSE = 0.001f;
// 2^-13 and 4096 together halve the sweep range.
const float FLANGER_HALF_SCALE = 1.0f / 8192.0f;
const float FLANGER_DEPTH_SCALE = 4096.0f;
const float FLANGER_LFO_SPEED = 0.1f;
const float INVERSE_PI = 0.318309873f;
// A re-base moves the phases by h * counter * 120 / (sr * 240 / pi); between
// re-bases the angles grow by h / (sr * 240 / pi) per frame.
const float REBASE_RATE_SCALE = 4.0f;
const float REBASE_TIME_SCALE = 60.0f;
const double REBASE_PHASE_SCALE = 120.0;
const uint32_t SWEEP_RATE_SCALE = 240;

void flangerSetting(const float* params, char* text, uint32_t size) {
    std::snprintf(text, size, "feedback x%.2f", double(flangerFeedback(params)));
}

uint32_t flangerBytes(const EffectReach&) { return sizeof(Flanger); }

void* createFlanger(Random&, const EffectReach&) { return allocateAligned(sizeof(Flanger)); }

static inline float flushTiny(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : x;
}

namespace {

// One channel's delay in frames for an angle, before rounding, remembered
// for the last angle.
struct SweptDelay {
    bool known = false;  // whether angleBits and position hold a pair yet
    uint32_t angleBits = 0;
    float position = 0.0f;

    float at(float angle, float halfRange, float minDelay) {
        uint32_t bits;
        std::memcpy(&bits, &angle, sizeof bits);
        if (!known || bits != angleBits) {
            position = (1.0f - Math::cos(angle)) * halfRange + minDelay;
            angleBits = bits;
            known = true;
        }
        return position;
    }
};

}  // namespace

void processFlanger(void* instance, const SynthTables& tables, const float* params,
                    StereoBuffer buffer, uint32_t frames) {
    auto* flanger = static_cast<Flanger*>(instance);
    float sampleRate = float(tables.sampleRate);
    float minDelay = sampleRate * FLANGER_MIN_DELAY_MS * MS_PER_SECOND_INVERSE;
    float halfRange = (sampleRate * FLANGER_TOP_DELAY_MS * MS_PER_SECOND_INVERSE - minDelay) *
                      FLANGER_HALF_SCALE * params[FLANGER_DEPTH] * FLANGER_DEPTH_SCALE;
    float lfoStep = float(frames) * FLANGER_LFO_SPEED * params[FLANGER_LFO_RATE];
    float limit = params[FLANGER_LFO_LIMIT];
    float feedback = flangerFeedback(params);
    if (frames == 0) return;

    const double rebaseScale =
        double(sampleRate * REBASE_RATE_SCALE * REBASE_TIME_SCALE * INVERSE_PI);
    const float sweepScale = float(tables.sampleRate * SWEEP_RATE_SCALE) * INVERSE_PI;
    const uint32_t mask = FLANGER_HISTORY - 1;

    // The angles grow by far less than one step of a float once the phases
    // are large, so a channel often sees the same angle many frames running:
    // the same angle gives the same cosine and the same delay, so it is
    // worked out once. (The first frame always works it out.)
    SweptDelay sweptLeft, sweptRight;

    float* __restrict left = buffer.left;
    float* __restrict right = buffer.right;
    for (uint32_t n = 0; n < frames; ++n) {
        flanger->stepLfo(lfoStep, limit);
        float rateFactor = flanger->lfo == 0.0f ? 1.0f : flanger->lfo;
        if (!(rateFactor == flanger->lastRate)) {
            double counter = double(flanger->sweepCounter);
            flanger->phaseLeft +=
                float(double(rateFactor) * counter * REBASE_PHASE_SCALE / rebaseScale);
            flanger->lastRate = rateFactor;
            flanger->phaseRight +=
                float(double(1.0f - rateFactor) * counter * REBASE_PHASE_SCALE / rebaseScale);
            flanger->sweepCounter = 0;
        }
        float sweep = float(flanger->sweepCounter) * rateFactor / sweepScale;
        float angleLeft = sweep + flanger->phaseLeft;
        float angleRight = sweep + flanger->phaseRight;
        const int32_t delayLeft = roundToInt(sweptLeft.at(angleLeft, halfRange, minDelay));
        const int32_t delayRight = roundToInt(sweptRight.at(angleRight, halfRange, minDelay));
        flanger->sweepCounter += 1;

        // Masking equals "minus the delay, plus the size if negative" for every
        // delay the parameters allow, and keeps any other value inside the history.
        uint32_t write = flanger->writeIndex;
        uint32_t readLeft = (write - uint32_t(delayLeft)) & mask;
        uint32_t readRight = (write - uint32_t(delayRight)) & mask;
        float outLeft = left[n] - flanger->historyLeft[readLeft] * feedback;
        float outRight = right[n] - flanger->historyRight[readRight] * feedback;
        outLeft = flushTiny(Math::clamp(-1.0f, outLeft, 1.0f));
        outRight = flushTiny(Math::clamp(-1.0f, outRight, 1.0f));
        left[n] = outLeft;
        right[n] = outRight;
        flanger->historyLeft[write] = outLeft;
        flanger->historyRight[write] = outRight;
        flanger->writeIndex = (write + 1) & mask;
    }
}

void resetFlanger(void* instance) { zeroMemory(instance, sizeof(Flanger)); }
