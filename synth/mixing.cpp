#include "synth/mixing.h"

#include <cmath>
#include <cstring>

#include "synth/constants.h"
#include "synth/kernel_table.h"

float gainFromParam(float v) {
    if (v <= 0.5f) return (v * 2.0f) * (v * 2.0f);
    return (v - 0.5f) * 20.0f + 1.0f;
}

void mixAdd(StereoBuffer dst, StereoBuffer src, uint32_t frames, float v) {
    kernels().mixAdd(dst, src, frames, gainFromParam(v));
}

// max then min in this order, each giving the bound when unordered, so a NaN
// sample becomes -32768 (the SSE maxss/minss convention).
static inline float clampPcm(float x) {
    x = x > -32768.0f ? x : -32768.0f;
    x = x < 32767.0f ? x : 32767.0f;
    return x;
}

void convertToPcm16Plain(StereoBuffer src, int16_t* dst, float scale) {
    const float* __restrict sl = src.left;
    const float* __restrict sr = src.right;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        float l = clampPcm(sl[i] * scale);
        float r = clampPcm(sr[i] * scale);
        dst[2 * i] = int16_t(std::nearbyint(l));
        dst[2 * i + 1] = int16_t(std::nearbyint(r));
    }
}

void convertToPcm16(StereoBuffer src, int16_t* dst, float scale) { kernels().pcm16(src, dst, scale); }

// The sums start at +0 and stay +0 through any leading zeros (of either
// sign), so the sums begin at the first run that may hold something else
// (the kernel table's firstLoudRun):
// a silent block costs one scan instead of a chain of 512 additions.
void meanAbsLevel(StereoBuffer src, float* left, float* right) {
    const float* __restrict sl = src.left;
    const float* __restrict sr = src.right;
    const KernelTable& k = kernels();
    uint32_t start = k.firstLoudRun(sl);
    if (start > 0) {
        uint32_t startRight = k.firstLoudRun(sr);
        start = startRight < start ? startRight : start;
    }
    float sumL = 0.0f, sumR = 0.0f;
    for (uint32_t i = start; i < BLOCK_FRAMES; ++i) {
        sumL += std::fabs(sl[i]);
        sumR += std::fabs(sr[i]);
    }
    *left = sumL / 512.0f;
    *right = sumR / 512.0f;
}
