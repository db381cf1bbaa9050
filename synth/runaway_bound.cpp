#include "synth/runaway_bound.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "synth/constants.h"
#include "synth/finite_scan.h"

static std::atomic<bool> containment{true};

void setRunawayContainment(bool on) { containment.store(on, std::memory_order_relaxed); }

bool runawayContainment() { return containment.load(std::memory_order_relaxed); }

uint32_t runawayBoundExponent(float scale) {
    if (!(scale > 0.0f) || !std::isfinite(scale)) return NON_FINITE_EXPONENT;
    const float level = RUNAWAY_BOUND / scale;
    uint32_t bits;
    std::memcpy(&bits, &level, sizeof bits);
    // The exponent field is the power of two at or under a normal number;
    // infinity (a tiny scale) keeps the top one, zero and subnormals the least.
    uint32_t exponent = (bits & FINITE_EXPONENT_MASK) >> FINITE_EXPONENT_SHIFT;
    if (exponent < 1) exponent = 1;
    return exponent;
}

float runawayBoundLevel(uint32_t boundExponent) {
    if (boundExponent >= NON_FINITE_EXPONENT) return INFINITY;
    return std::ldexp(1.0f, int32_t(boundExponent) - 127);
}

float blockPeak(StereoBuffer block) {
    float peak = 0.0f;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        peak = std::fmax(peak, std::fabs(block.left[i]));
        peak = std::fmax(peak, std::fabs(block.right[i]));
    }
    return peak;
}
