#include "voice/voice_filter_lanes.h"

#include <cmath>

#include "voice/voice_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static const float ONE_SIXTH = 0.16666667f;

bool filterCoefficientsFinite(const VoiceFilter& f, int32_t mode) {
    if (mode == FILTER_LOWPASS) {
        return std::isfinite(f.lpK) && std::isfinite(f.lpP) && std::isfinite(f.lpR);
    }
    return std::isfinite(f.hpA1) && std::isfinite(f.hpA2) && std::isfinite(f.hpB0) &&
           std::isfinite(f.hpB1) && std::isfinite(f.hpB2);
}

// The lowpass fields in the order the grouped forms hand them over:
// previous input, stages 1 to 4. The highpass: in1, in2, out1, out2.
const uint32_t LOWPASS_FIELDS = 5;
const uint32_t HIGHPASS_FIELDS = 4;

void storeGroupedState(VoiceFilter& f, int32_t mode, const float* const* fields) {
    // The single-voice filter's check sums x - x over every lane: 0 exactly
    // when all are finite. Its idle lanes 2 and 3 start at zero and stay
    // finite unless a coefficient is not.
    bool finite = filterCoefficientsFinite(f, mode);
    uint32_t count = mode == FILTER_LOWPASS ? LOWPASS_FIELDS : HIGHPASS_FIELDS;
    for (uint32_t n = 0; n < count; ++n) {
        finite = finite && std::isfinite(fields[n][0]) && std::isfinite(fields[n][1]);
    }
    FilterLanes* lowpass[] = {&f.lpPrevIn, &f.lpStage1, &f.lpStage2, &f.lpStage3, &f.lpStage4};
    FilterLanes* lowpassEchoes[] = {&f.lpPrev1, &f.lpPrev2, &f.lpPrev3};
    FilterLanes* highpass[] = {&f.hpIn1, &f.hpIn2, &f.hpOut1, &f.hpOut2};
    FilterLanes** targets = mode == FILTER_LOWPASS ? lowpass : highpass;
    for (uint32_t n = 0; n < count; ++n) {
        *targets[n] = finite ? FilterLanes{{fields[n][0], fields[n][1], 0.0f, 0.0f}} : FilterLanes{};
    }
    if (mode == FILTER_LOWPASS) {
        // Each previous-frame stage value is its stage value between blocks.
        for (uint32_t n = 0; n < 3; ++n) *lowpassEchoes[n] = *lowpass[n + 1];
    }
}

#if defined(__SSE2__)
namespace {

// Two voices: lanes 0 and 1 the first voice's left and right, 2 and 3 the
// second's.
__m128 pairOf(float a, float b) { return _mm_setr_ps(a, a, b, b); }
__m128 stateOf(const FilterLanes& a, const FilterLanes& b) {
    return _mm_setr_ps(a.lane[0], a.lane[1], b.lane[0], b.lane[1]);
}

// One frame of both voices in, and out again.
__m128 frameOf(float* const* left, float* const* right, uint32_t i) {
    return _mm_setr_ps(left[0][i], right[0][i], left[1][i], right[1][i]);
}
void storeFrame(float* const* left, float* const* right, uint32_t i, __m128 frame) {
    alignas(16) float out[4];
    _mm_store_ps(out, frame);
    left[0][i] = out[0];
    right[0][i] = out[1];
    left[1][i] = out[2];
    right[1][i] = out[3];
}

void handBack(const FilterGroup& g, uint32_t first, int32_t mode, const __m128* state,
              uint32_t count) {
    alignas(16) float lanes[LOWPASS_FIELDS][4];
    for (uint32_t n = 0; n < count; ++n) _mm_store_ps(lanes[n], state[n]);
    for (uint32_t v = 0; v < 2; ++v) {
        const float* fields[LOWPASS_FIELDS];
        for (uint32_t n = 0; n < count; ++n) fields[n] = &lanes[n][2 * v];
        storeGroupedState(*g.filters[first + v], mode, fields);
    }
}

void lowpassPair(const FilterGroup& g, uint32_t first) {
    const VoiceFilter& a = *g.filters[first];
    const VoiceFilter& b = *g.filters[first + 1];
    const __m128 k = pairOf(a.lpK, b.lpK);
    const __m128 p = pairOf(a.lpP, b.lpP);
    const __m128 r = pairOf(a.lpR, b.lpR);
    const __m128 oneSixth = _mm_set1_ps(ONE_SIXTH);
    __m128 prevIn = stateOf(a.lpPrevIn, b.lpPrevIn);
    __m128 s1 = stateOf(a.lpStage1, b.lpStage1);
    __m128 s2 = stateOf(a.lpStage2, b.lpStage2);
    __m128 s3 = stateOf(a.lpStage3, b.lpStage3);
    __m128 s4 = stateOf(a.lpStage4, b.lpStage4);
    float* const* left = &g.left[first];
    float* const* right = &g.right[first];
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        const __m128 in = frameOf(left, right, i);
        const __m128 x = _mm_sub_ps(in, _mm_mul_ps(r, s4));
        const __m128 y1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(p, prevIn), _mm_mul_ps(p, x)), _mm_mul_ps(k, s1));
        const __m128 y2 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(p, s1), _mm_mul_ps(p, y1)), _mm_mul_ps(k, s2));
        const __m128 y3 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(p, s2), _mm_mul_ps(p, y2)), _mm_mul_ps(k, s3));
        const __m128 y4 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(p, s3), _mm_mul_ps(p, y3)), _mm_mul_ps(k, s4));
        prevIn = x;
        s1 = y1;
        s2 = y2;
        s3 = y3;
        s4 = y4;
        const __m128 shaped = _mm_sub_ps(y4, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(y4, y4), y4), oneSixth));
        storeFrame(left, right, i, shaped);
    }
    const __m128 state[LOWPASS_FIELDS] = {prevIn, s1, s2, s3, s4};
    handBack(g, first, FILTER_LOWPASS, state, LOWPASS_FIELDS);
}

void highpassPair(const FilterGroup& g, uint32_t first) {
    const VoiceFilter& a = *g.filters[first];
    const VoiceFilter& b = *g.filters[first + 1];
    const __m128 a1 = pairOf(a.hpA1, b.hpA1);
    const __m128 a2 = pairOf(a.hpA2, b.hpA2);
    const __m128 b0 = pairOf(a.hpB0, b.hpB0);
    const __m128 b1 = pairOf(a.hpB1, b.hpB1);
    const __m128 b2 = pairOf(a.hpB2, b.hpB2);
    __m128 in1 = stateOf(a.hpIn1, b.hpIn1);
    __m128 in2 = stateOf(a.hpIn2, b.hpIn2);
    __m128 out1 = stateOf(a.hpOut1, b.hpOut1);
    __m128 out2 = stateOf(a.hpOut2, b.hpOut2);
    float* const* left = &g.left[first];
    float* const* right = &g.right[first];
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        const __m128 in = frameOf(left, right, i);
        const __m128 y = _mm_sub_ps(
            _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b1, in1), _mm_mul_ps(b0, in)), _mm_mul_ps(b2, in2)),
                       _mm_mul_ps(a1, out1)),
            _mm_mul_ps(a2, out2));
        in2 = in1;
        in1 = in;
        out2 = out1;
        out1 = y;
        storeFrame(left, right, i, y);
    }
    const __m128 state[HIGHPASS_FIELDS] = {in1, in2, out1, out2};
    handBack(g, first, FILTER_HIGHPASS, state, HIGHPASS_FIELDS);
}

}  // namespace

void processFilterPairSse2(const FilterGroup& g, uint32_t first, int32_t mode) {
    if (mode == FILTER_LOWPASS) {
        lowpassPair(g, first);
    } else {
        highpassPair(g, first);
    }
}
#else
void processFilterPairSse2(const FilterGroup& g, uint32_t first, int32_t mode) {
    for (uint32_t v = first; v < first + 2; ++v) g.filters[v]->processScalar(mode, {g.left[v], g.right[v]});
}
#endif

void processFilterGroup(const FilterGroup& g, int32_t mode, SimdPath path) {
    uint32_t v = 0;
    if (path == SIMD_PLAIN) {
        for (; v < g.count; ++v) g.filters[v]->processScalar(mode, {g.left[v], g.right[v]});
        return;
    }
    if (path == SIMD_AVX2) {
        for (; v + 4 <= g.count; v += 4) processFilterQuadAvx2(g, v, mode);
    }
    for (; v + 2 <= g.count; v += 2) processFilterPairSse2(g, v, mode);
    for (; v < g.count; ++v) g.filters[v]->process(mode, {g.left[v], g.right[v]});
}
