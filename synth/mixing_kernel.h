// The loud-run search, the mix-add and the 16-bit conversion written once
// over a lane type of WIDTH lanes. Only the files that instantiate kernels for one target
// include this, after their other headers; everything here has internal
// linkage.
#pragma once
#include <cstdint>

#include "support/scalar_lanes.h"
#include "synth/constants.h"
#include "synth/stereo_buffer.h"

namespace {

// The search for a block's first sound steps by runs of this many samples.
const uint32_t LEVEL_SCAN_STEP = 16;
const uint32_t MAGNITUDE_MASK = 0x7FFFFFFFu;

// Where a channel's first sample that is not zero might be: the start of
// the first run of LEVEL_SCAN_STEP samples holding one, or BLOCK_FRAMES.
template <typename Lanes>
uint32_t firstLoudRunOn(const float* samples) {
    using Ints = typename Lanes::Ints;
    constexpr uint32_t W = Lanes::WIDTH;
    static_assert(LEVEL_SCAN_STEP % W == 0, "whole vectors");
    const Ints magnitude = Ints::splat(int32_t(MAGNITUDE_MASK));
    for (uint32_t start = 0; start < BLOCK_FRAMES; start += LEVEL_SCAN_STEP) {
        Ints any = Lanes::bitsOf(Lanes::loadAny(samples + start));
#pragma GCC unroll 16
        for (uint32_t i = W; i < LEVEL_SCAN_STEP; i += W) {
            any = any | Lanes::bitsOf(Lanes::loadAny(samples + start + i));
        }
        // A magnitude of 1 or more carries into the top bit.
        if (Lanes::firstSetLane((any & magnitude) + magnitude) < W) return start;
    }
    return BLOCK_FRAMES;
}

// dst += src * gain, both channels: each sample is one product and one
// addition on every path.
template <typename Lanes>
void mixAddOn(StereoBuffer dst, StereoBuffer src, uint32_t frames, float gain) {
    constexpr uint32_t W = Lanes::WIDTH;
    const Lanes g = Lanes::splat(gain);
    uint32_t i = 0;
    for (; i + W <= frames; i += W) {
        Lanes::storeAny(dst.left + i, Lanes::loadAny(dst.left + i) + Lanes::loadAny(src.left + i) * g);
        Lanes::storeAny(dst.right + i, Lanes::loadAny(dst.right + i) + Lanes::loadAny(src.right + i) * g);
    }
    if constexpr (W > 1) {
        if (i < frames) {
            mixAddOn<ScalarLanes>({dst.left + i, dst.right + i}, {src.left + i, src.right + i}, frames - i, gain);
        }
    }
}

// 512 frames to interleaved 16-bit, as convertToPcm16Plain: scaled, then
// the maximum with -32768 and the minimum with 32767 (each giving the bound
// where unordered, so NaN gives -32768), rounded to even.
template <typename Lanes>
void convertToPcm16On(StereoBuffer src, int16_t* dst, float scale) {
    constexpr uint32_t W = Lanes::WIDTH;
    const Lanes factor = Lanes::splat(scale);
    const Lanes lowest = Lanes::splat(-32768.0f);
    const Lanes highest = Lanes::splat(32767.0f);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += W) {
        const Lanes left = lanesMin(lanesMax(Lanes::loadAny(src.left + i) * factor, lowest), highest);
        const Lanes right = lanesMin(lanesMax(Lanes::loadAny(src.right + i) * factor, lowest), highest);
        Lanes::storeInt16Pairs(dst + 2 * i, Lanes::roundToInts(left), Lanes::roundToInts(right));
    }
}

}  // namespace
