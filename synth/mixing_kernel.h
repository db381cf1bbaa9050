// The mix-add written once over a lane type of WIDTH lanes: each sample is
// one product and one addition on every path. Only the files that
// instantiate kernels for one target include this, after their other
// headers; everything here has internal linkage.
#pragma once
#include <cstdint>

#include "support/scalar_lanes.h"
#include "synth/stereo_buffer.h"

namespace {

// dst += src * gain, both channels.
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

}  // namespace
