// Four voices' filters in the eight lanes of an AVX2 vector: voice n's left
// and right in lanes 2n and 2n + 1.
#include "support/avx2_build.h"
#include "support/memory.h"
#include "voice/voice_filter.h"
#include "voice/voice_filter_lanes.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

namespace {

const float ONE_SIXTH = 0.16666667f;
const uint32_t MOST_FIELDS = 5;
const uint32_t LOWPASS_FIELDS = 5;
const uint32_t HIGHPASS_FIELDS = 4;

AVX2_CODE __m256 quadOf(float a, float b, float c, float d) {
    return _mm256_setr_ps(a, a, b, b, c, c, d, d);
}

AVX2_CODE __m256 stateOf(const FilterLanes& a, const FilterLanes& b, const FilterLanes& c,
                         const FilterLanes& d) {
    return _mm256_setr_ps(a.lane[0], a.lane[1], b.lane[0], b.lane[1], c.lane[0], c.lane[1], d.lane[0],
                          d.lane[1]);
}

// One frame of the four voices in, and out again.
AVX2_CODE __m256 frameOf(float* const* left, float* const* right, uint32_t i) {
    return _mm256_setr_ps(left[0][i], right[0][i], left[1][i], right[1][i], left[2][i], right[2][i],
                          left[3][i], right[3][i]);
}
AVX2_CODE void storeFrame(float* const* left, float* const* right, uint32_t i, __m256 frame) {
    alignas(32) float out[8];
    _mm256_store_ps(out, frame);
    for (uint32_t v = 0; v < 4; ++v) {
        left[v][i] = out[2 * v];
        right[v][i] = out[2 * v + 1];
    }
}

AVX2_CODE void handBack(VoiceFilter* const* filters, uint32_t count, int32_t mode, const __m256* state,
                        uint32_t fields) {
    alignas(32) float lanes[MOST_FIELDS][8];
    for (uint32_t n = 0; n < fields; ++n) _mm256_store_ps(lanes[n], state[n]);
    for (uint32_t v = 0; v < count; ++v) {
        const float* voiceFields[MOST_FIELDS];
        for (uint32_t n = 0; n < fields; ++n) voiceFields[n] = &lanes[n][2 * v];
        storeGroupedState(*filters[v], mode, voiceFields);
    }
}

template <bool LOWPASS, bool HIGHPASS>
AVX2_CODE void filterQuad(const FilterLaneVoices& v) {
    const VoiceFilter& la = *v.lowpass[0];
    const VoiceFilter& lb = *v.lowpass[1];
    const VoiceFilter& lc = *v.lowpass[2];
    const VoiceFilter& ld = *v.lowpass[3];
    const __m256 k = quadOf(la.lpK, lb.lpK, lc.lpK, ld.lpK);
    const __m256 p = quadOf(la.lpP, lb.lpP, lc.lpP, ld.lpP);
    const __m256 r = quadOf(la.lpR, lb.lpR, lc.lpR, ld.lpR);
    const __m256 oneSixth = _mm256_set1_ps(ONE_SIXTH);
    __m256 prevIn = stateOf(la.lpPrevIn, lb.lpPrevIn, lc.lpPrevIn, ld.lpPrevIn);
    __m256 s1 = stateOf(la.lpStage1, lb.lpStage1, lc.lpStage1, ld.lpStage1);
    __m256 s2 = stateOf(la.lpStage2, lb.lpStage2, lc.lpStage2, ld.lpStage2);
    __m256 s3 = stateOf(la.lpStage3, lb.lpStage3, lc.lpStage3, ld.lpStage3);
    __m256 s4 = stateOf(la.lpStage4, lb.lpStage4, lc.lpStage4, ld.lpStage4);
    const VoiceFilter& ha = *v.highpass[0];
    const VoiceFilter& hb = *v.highpass[1];
    const VoiceFilter& hc = *v.highpass[2];
    const VoiceFilter& hd = *v.highpass[3];
    const __m256 a1 = quadOf(ha.hpA1, hb.hpA1, hc.hpA1, hd.hpA1);
    const __m256 a2 = quadOf(ha.hpA2, hb.hpA2, hc.hpA2, hd.hpA2);
    const __m256 b0 = quadOf(ha.hpB0, hb.hpB0, hc.hpB0, hd.hpB0);
    const __m256 b1 = quadOf(ha.hpB1, hb.hpB1, hc.hpB1, hd.hpB1);
    const __m256 b2 = quadOf(ha.hpB2, hb.hpB2, hc.hpB2, hd.hpB2);
    __m256 in1 = stateOf(ha.hpIn1, hb.hpIn1, hc.hpIn1, hd.hpIn1);
    __m256 in2 = stateOf(ha.hpIn2, hb.hpIn2, hc.hpIn2, hd.hpIn2);
    __m256 out1 = stateOf(ha.hpOut1, hb.hpOut1, hc.hpOut1, hd.hpOut1);
    __m256 out2 = stateOf(ha.hpOut2, hb.hpOut2, hc.hpOut2, hd.hpOut2);
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        __m256 frame = frameOf(v.left, v.right, i);
        if (LOWPASS) {
            const __m256 x = _mm256_sub_ps(frame, _mm256_mul_ps(r, s4));
            const __m256 y1 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(p, prevIn), _mm256_mul_ps(p, x)),
                                            _mm256_mul_ps(k, s1));
            const __m256 y2 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(p, s1), _mm256_mul_ps(p, y1)),
                                            _mm256_mul_ps(k, s2));
            const __m256 y3 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(p, s2), _mm256_mul_ps(p, y2)),
                                            _mm256_mul_ps(k, s3));
            const __m256 y4 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(p, s3), _mm256_mul_ps(p, y3)),
                                            _mm256_mul_ps(k, s4));
            prevIn = x;
            s1 = y1;
            s2 = y2;
            s3 = y3;
            s4 = y4;
            frame = _mm256_sub_ps(y4, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(y4, y4), y4), oneSixth));
        }
        if (HIGHPASS) {
            const __m256 y = _mm256_sub_ps(
                _mm256_sub_ps(
                    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b1, in1), _mm256_mul_ps(b0, frame)),
                                  _mm256_mul_ps(b2, in2)),
                    _mm256_mul_ps(a1, out1)),
                _mm256_mul_ps(a2, out2));
            in2 = in1;
            in1 = frame;
            out2 = out1;
            out1 = y;
            frame = y;
        }
        storeFrame(v.left, v.right, i, frame);
    }
    if (LOWPASS) {
        const __m256 state[LOWPASS_FIELDS] = {prevIn, s1, s2, s3, s4};
        handBack(v.lowpass, v.count, FILTER_LOWPASS, state, LOWPASS_FIELDS);
    }
    if (HIGHPASS) {
        const __m256 state[HIGHPASS_FIELDS] = {in1, in2, out1, out2};
        handBack(v.highpass, v.count, FILTER_HIGHPASS, state, HIGHPASS_FIELDS);
    }
}

}  // namespace

AVX2_CODE void processFilterQuadAvx2(const FilterGroup& g, uint32_t first, uint32_t count) {
    VoiceFilter idleFilter;
    zeroMemory(&idleFilter, sizeof idleFilter);
    alignas(32) float idleBlock[BLOCK_FRAMES];
    if (count < 4) zeroMemory(idleBlock, sizeof idleBlock);
    const FilterLaneVoices v = laneVoices(g, first, count, 4, {&idleFilter, idleBlock});
    if (g.runsLowpass && g.runsHighpass) {
        filterQuad<true, true>(v);
    } else if (g.runsLowpass) {
        filterQuad<true, false>(v);
    } else if (g.runsHighpass) {
        filterQuad<false, true>(v);
    }
}
#else
void processFilterQuadAvx2(const FilterGroup& g, uint32_t first, uint32_t count) {
    processFilterPairSse2(g, first, count < 2 ? count : 2);
    if (count > 2) processFilterPairSse2(g, first + 2, count - 2);
}
#endif
