// Source ranges follow the modulation matrix: an LFO puts out
// shape * D^2 + (1 - D^2) with the shape's own range, an envelope runs from
// 0 to 1 or its sustain level, whichever is higher. An envelope whose decay
// step turns positive (a decay above about 1.02, or any route scaling the
// decay) climbs without bound.
#include "route_reach.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/maths.h"
#include "synth/param_id.h"
#include "voice/mod_matrix.h"

namespace {

const float INFINITE = std::numeric_limits<float>::infinity();
// Decay steps are log10(0.94 d) per block: positive, so rising, above this.
const float ENVELOPE_STEP_SCALE = 0.94f;

float valueOf(const uint8_t* params, int index) { return float(params[index]) * 0.01f; }

// 0 times an unbounded value is 0: an amount of 0 silences any source.
float times(float a, float b) { return (a == 0.0f || b == 0.0f) ? 0.0f : a * b; }

ReachRange multiply(ReachRange a, ReachRange b) {
    float corners[4] = {times(a.low, b.low), times(a.low, b.high), times(a.high, b.low), times(a.high, b.high)};
    return {*std::min_element(corners, corners + 4), *std::max_element(corners, corners + 4)};
}

bool routeNames(const uint8_t* params, int32_t targetKey) {
    for (int n = 0; n < int(MOD_ROUTES); ++n) {
        int32_t source = roundToInt(4.0f * valueOf(params, ROUTE0_SOURCE + 3 * n));
        int32_t target = roundToInt(16.0f * valueOf(params, ROUTE0_TARGET + 3 * n));
        if (target == targetKey && source >= SOURCE_LFO1 && source <= SOURCE_ENV2) return true;
    }
    return false;
}

ReachRange lfoReach(const uint8_t* params, int firstParam) {
    float depth = valueOf(params, firstParam + 1);
    float shape = valueOf(params, firstParam + 2);
    ReachRange s = shape < 0.2f ? ReachRange{-0.5f, 1.5f}
                   : shape < 0.4f ? ReachRange{0.0f, 2.0f}
                   : shape < 0.6f ? ReachRange{-1.0f, 1.0f}
                                  : ReachRange{0.0f, 1.0f};  // square, and the random steps in (0, 1]
    float d2 = depth * depth;
    return {s.low * d2 + (1.0f - d2), s.high * d2 + (1.0f - d2)};
}

ReachRange envelopeReach(const uint8_t* params, int firstParam, int32_t decayKey) {
    float decay = valueOf(params, firstParam + 1);
    float sustain = std::max(valueOf(params, firstParam + 2), 0.0f);
    float cube = decay * decay * decay;
    if (routeNames(params, decayKey) || ENVELOPE_STEP_SCALE * cube > 1.0f) return {0.0f, INFINITE};
    return {0.0f, std::max(1.0f, sustain)};
}

}  // namespace

ReachRange reachOfSource(const uint8_t* params, int32_t source) {
    switch (source) {
        case SOURCE_LFO1:
            return lfoReach(params, LFO1_RATE);
        case SOURCE_LFO2:
            return lfoReach(params, LFO2_RATE);
        case SOURCE_ENV1:
            return envelopeReach(params, ENV1_ATTACK, TARGET_ENV1_DECAY);
        case SOURCE_ENV2:
            return envelopeReach(params, ENV2_ATTACK, TARGET_ENV2_DECAY);
        default:
            return {1.0f, 1.0f};
    }
}

ReachRange reachOfTarget(const uint8_t* params, int32_t targetKey) {
    ReachRange product = {1.0f, 1.0f};
    for (int n = 0; n < int(MOD_ROUTES); ++n) {
        int32_t source = roundToInt(4.0f * valueOf(params, ROUTE0_SOURCE + 3 * n));
        int32_t target = roundToInt(16.0f * valueOf(params, ROUTE0_TARGET + 3 * n));
        if (target != targetKey || source < SOURCE_LFO1 || source > SOURCE_ENV2) continue;
        float centred = (valueOf(params, ROUTE0_AMOUNT + 3 * n) - 0.5f) * 20.0f;
        float amount = centred * centred;
        ReachRange out = reachOfSource(params, source);
        product = multiply(product, {times(out.low, amount), times(out.high, amount)});
    }
    return product;
}
