// The SIMD128 path's kernels, in a WebAssembly module built for SIMD: the
// lane kernels and the stereo stages over four WebAssembly lanes, and the
// SIMD128 form of the 16-bit pack.
#include "synth/lane_kernels.h"

#include "support/wasm_lanes.h"

#if defined(__wasm_simd128__)
// Four frames at a time: the maximum, then the minimum, each giving the
// bound when unordered, as the plain form's clamp does; the clamped values are whole
// int32 conversions of what nearbyint gives, and fit 16 bits, so the
// saturating narrowing changes none of them.
static inline v128_t pcmLanes(const float* samples, WasmLanes factor) {
    const WasmLanes scaled = WasmLanes::loadAny(samples) * factor;
    const WasmLanes clamped =
        lanesMin(lanesMax(scaled, WasmLanes::splat(-32768.0f)), WasmLanes::splat(32767.0f));
    return wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(clamped.v));
}

static void convertToPcm16Simd128(StereoBuffer src, int16_t* dst, float scale) {
    const WasmLanes factor = WasmLanes::splat(scale);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += 4) {
        const v128_t left = pcmLanes(src.left + i, factor);
        const v128_t right = pcmLanes(src.right + i, factor);
        const v128_t frames = wasm_i16x8_narrow_i32x4(wasm_i32x4_shuffle(left, right, 0, 4, 1, 5),
                                                      wasm_i32x4_shuffle(left, right, 2, 6, 3, 7));
        wasm_v128_store(dst + 2 * i, frames);
    }
}

void fillSimd128Kernels(KernelTable& t) {
    // Two pairs of voices side by side: two chains in flight.
    fillLaneKernels<WasmLanes, 2, WasmLanes>(t);
    fillStereoKernels<WasmLanes>(t);
    t.pcm16 = convertToPcm16Simd128;
}
#endif
