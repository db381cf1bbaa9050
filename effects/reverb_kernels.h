// The reverb's lane kernels, written once over a lane type of WIDTH lanes
// (support/kernel_lanes.h): the sixteen combs over a stretch, one side's
// all-passes, and the output mix. Only the files that instantiate kernels
// for one target include this, after their other headers; everything here
// has internal linkage, so no target's code is merged into another's.
//
// Combs: WIDTH combs to a group and WIDTH frames to a step. A group's
// WIDTH rows (one comb's frames each) become WIDTH columns (one frame's
// combs each) for the damping chain, and the chain's states go back to
// rows; the products before and after the chain are the same per sample in
// either layout, and each frame's wet sums are built in comb order. With
// one lane this is the frame-by-frame comb itself. What the rings and the
// filter states keep is settled (support/float_mode.h): without a
// flush-to-zero mode a fading room would recirculate subnormal numbers for
// seconds.
#pragma once
#include <cstdint>

#include "effects/reverb.h"
#include "effects/reverb_combs.h"
#include "effects/reverb_lanes.h"
#include "support/scalar_lanes.h"

namespace {

template <typename Lanes>
void runCombStretchOn(const CombStretch& c, const CombCoefficients& k) {
    constexpr uint32_t W = Lanes::WIDTH;
    constexpr uint32_t GROUPS = REVERB_COMB_LINES / W;
    const Lanes damp1 = Lanes::splat(k.damp1);
    const Lanes damp2 = Lanes::splat(k.damp2);
    const Lanes feedback = Lanes::splat(k.feedback);
    const Lanes gain = Lanes::splat(REVERB_INPUT_GAIN);
    Lanes store[GROUPS];
    for (uint32_t g = 0; g < GROUPS; ++g) store[g] = Lanes::loadAny(c.stores + W * g);
    uint32_t n = 0;
    for (; n + W <= c.frames; n += W) {
        const Lanes input = (Lanes::loadAny(c.left + n) + Lanes::loadAny(c.right + n)) * gain;
        // Combs 2i and 2i + 1 are a left and a right comb.
        Lanes wetLeft = Lanes::splat(0.0f);
        Lanes wetRight = Lanes::splat(0.0f);
        #pragma GCC unroll 16
        for (uint32_t i = 0; i < REVERB_COMB_LINES; i += 2) {
            wetLeft = wetLeft + Lanes::loadAny(c.rings[i] + n);
            wetRight = wetRight + Lanes::loadAny(c.rings[i + 1] + n);
        }
        for (uint32_t g = 0; g < GROUPS; ++g) {
            float* const* rings = c.rings + W * g;
            Lanes rows[W];
            #pragma GCC unroll 16
            for (uint32_t i = 0; i < W; ++i) rows[i] = Lanes::loadAny(rings[i] + n) * damp2;
            Lanes::transpose(rows);
            Lanes s = store[g];
            #pragma GCC unroll 16
            for (uint32_t j = 0; j < W; ++j) {
                s = s * damp1 + rows[j];
                rows[j] = s;
            }
            store[g] = s;
            Lanes::transpose(rows);
            #pragma GCC unroll 16
            for (uint32_t i = 0; i < W; ++i) Lanes::storeAny(rings[i] + n, settle(rows[i] * feedback + input));
        }
        Lanes::storeAny(c.wetLeft + n, wetLeft);
        Lanes::storeAny(c.wetRight + n, wetRight);
    }
    for (uint32_t g = 0; g < GROUPS; ++g) Lanes::storeAny(c.stores + W * g, settle(store[g]));
    if constexpr (W > 1) {
        if (n < c.frames) runCombStretchOn<ScalarLanes>(c.after(n), k);
    }
}

template <typename Lanes>
void runAllpassChainOn(float* const* rings, float* __restrict channel, uint32_t frames) {
    constexpr uint32_t W = Lanes::WIDTH;
    const Lanes half = Lanes::splat(REVERB_ALLPASS_FEEDBACK);
    uint32_t n = 0;
    for (; n + W <= frames; n += W) {
        Lanes x = Lanes::loadAny(channel + n);
        #pragma GCC unroll 16
        for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) {
            const Lanes delayed = Lanes::loadAny(rings[i] + n);
            Lanes::storeAny(rings[i] + n, settle(x + delayed * half));
            x = delayed - x;
        }
        Lanes::storeAny(channel + n, x);
    }
    if constexpr (W > 1) {
        if (n < frames) {
            float* rest[REVERB_ALLPASSES];
            for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) rest[i] = rings[i] + n;
            runAllpassChainOn<ScalarLanes>(rest, channel + n, frames - n);
        }
    }
}

template <typename Lanes>
void mixReverbOutputOn(StereoBuffer buffer, const float* __restrict wetLeft, const float* __restrict wetRight,
                       uint32_t frames, const ReverbGains& g) {
    constexpr uint32_t W = Lanes::WIDTH;
    float* __restrict left = buffer.left;
    float* __restrict right = buffer.right;
    const Lanes wet1 = Lanes::splat(g.wet1);
    const Lanes wet2 = Lanes::splat(g.wet2);
    const Lanes dry = Lanes::splat(g.dry);
    uint32_t n = 0;
    for (; n + W <= frames; n += W) {
        const Lanes l = Lanes::loadAny(left + n);
        const Lanes r = Lanes::loadAny(right + n);
        const Lanes wl = Lanes::loadAny(wetLeft + n);
        const Lanes wr = Lanes::loadAny(wetRight + n);
        Lanes::storeAny(left + n, wl * wet1 + wr * wet2 + l * dry);
        Lanes::storeAny(right + n, wr * wet1 + wl * wet2 + r * dry);
    }
    if constexpr (W > 1) {
        if (n < frames) {
            mixReverbOutputOn<ScalarLanes>({left + n, right + n}, wetLeft + n, wetRight + n, frames - n, g);
        }
    }
}

}  // namespace
