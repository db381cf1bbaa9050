#include "voice/voice_filter_lanes.h"

#include <cmath>

#include "support/memory.h"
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

FilterLaneVoices laneVoices(const FilterGroup& g, uint32_t first, uint32_t count, uint32_t lanes,
                            IdleLanes idle) {
    FilterLaneVoices v;
    v.count = count;
    for (uint32_t n = 0; n < lanes; ++n) {
        const bool sounding = n < count;
        v.lowpass[n] = sounding && g.runsLowpass ? g.lowpass[first + n] : idle.filter;
        v.highpass[n] = sounding && g.runsHighpass ? g.highpass[first + n] : idle.filter;
        v.left[n] = sounding ? g.left[first + n] : idle.block;
        v.right[n] = sounding ? g.right[first + n] : idle.block;
    }
    return v;
}

// The plain form: each voice on its own, its lowpass, then its highpass.
static void filterOneByOne(const FilterGroup& g, uint32_t first, uint32_t count) {
    for (uint32_t v = first; v < first + count; ++v) {
        if (g.runsLowpass) g.lowpass[v]->processScalar(FILTER_LOWPASS, {g.left[v], g.right[v]});
        if (g.runsHighpass) g.highpass[v]->processScalar(FILTER_HIGHPASS, {g.left[v], g.right[v]});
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

void handBack(VoiceFilter* const* filters, uint32_t count, int32_t mode, const __m128* state,
              uint32_t fields) {
    alignas(16) float lanes[LOWPASS_FIELDS][4];
    for (uint32_t n = 0; n < fields; ++n) _mm_store_ps(lanes[n], state[n]);
    for (uint32_t v = 0; v < count; ++v) {
        const float* voiceFields[LOWPASS_FIELDS];
        for (uint32_t n = 0; n < fields; ++n) voiceFields[n] = &lanes[n][2 * v];
        storeGroupedState(*filters[v], mode, voiceFields);
    }
}

template <bool LOWPASS, bool HIGHPASS>
void filterPair(const FilterLaneVoices& v) {
    const VoiceFilter& la = *v.lowpass[0];
    const VoiceFilter& lb = *v.lowpass[1];
    const __m128 k = pairOf(la.lpK, lb.lpK);
    const __m128 p = pairOf(la.lpP, lb.lpP);
    const __m128 r = pairOf(la.lpR, lb.lpR);
    const __m128 oneSixth = _mm_set1_ps(ONE_SIXTH);
    __m128 prevIn = stateOf(la.lpPrevIn, lb.lpPrevIn);
    __m128 s1 = stateOf(la.lpStage1, lb.lpStage1);
    __m128 s2 = stateOf(la.lpStage2, lb.lpStage2);
    __m128 s3 = stateOf(la.lpStage3, lb.lpStage3);
    __m128 s4 = stateOf(la.lpStage4, lb.lpStage4);
    const VoiceFilter& ha = *v.highpass[0];
    const VoiceFilter& hb = *v.highpass[1];
    const __m128 a1 = pairOf(ha.hpA1, hb.hpA1);
    const __m128 a2 = pairOf(ha.hpA2, hb.hpA2);
    const __m128 b0 = pairOf(ha.hpB0, hb.hpB0);
    const __m128 b1 = pairOf(ha.hpB1, hb.hpB1);
    const __m128 b2 = pairOf(ha.hpB2, hb.hpB2);
    __m128 in1 = stateOf(ha.hpIn1, hb.hpIn1);
    __m128 in2 = stateOf(ha.hpIn2, hb.hpIn2);
    __m128 out1 = stateOf(ha.hpOut1, hb.hpOut1);
    __m128 out2 = stateOf(ha.hpOut2, hb.hpOut2);
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        __m128 frame = frameOf(v.left, v.right, i);
        if (LOWPASS) {
            const __m128 x = _mm_sub_ps(frame, _mm_mul_ps(r, s4));
            const __m128 y1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(p, prevIn), _mm_mul_ps(p, x)), _mm_mul_ps(k, s1));
            const __m128 y2 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(p, s1), _mm_mul_ps(p, y1)), _mm_mul_ps(k, s2));
            const __m128 y3 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(p, s2), _mm_mul_ps(p, y2)), _mm_mul_ps(k, s3));
            const __m128 y4 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(p, s3), _mm_mul_ps(p, y3)), _mm_mul_ps(k, s4));
            prevIn = x;
            s1 = y1;
            s2 = y2;
            s3 = y3;
            s4 = y4;
            // The clip shapes the output only; the feedback takes the bare y4.
            frame = _mm_sub_ps(y4, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(y4, y4), y4), oneSixth));
        }
        if (HIGHPASS) {
            const __m128 y = _mm_sub_ps(
                _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b1, in1), _mm_mul_ps(b0, frame)), _mm_mul_ps(b2, in2)),
                           _mm_mul_ps(a1, out1)),
                _mm_mul_ps(a2, out2));
            in2 = in1;
            in1 = frame;
            out2 = out1;
            out1 = y;
            frame = y;
        }
        storeFrame(v.left, v.right, i, frame);
    }
    if (LOWPASS) {
        const __m128 state[LOWPASS_FIELDS] = {prevIn, s1, s2, s3, s4};
        handBack(v.lowpass, v.count, FILTER_LOWPASS, state, LOWPASS_FIELDS);
    }
    if (HIGHPASS) {
        const __m128 state[HIGHPASS_FIELDS] = {in1, in2, out1, out2};
        handBack(v.highpass, v.count, FILTER_HIGHPASS, state, HIGHPASS_FIELDS);
    }
}

}  // namespace

void processFilterPairSse2(const FilterGroup& g, uint32_t first, uint32_t count) {
    alignas(16) VoiceFilter idleFilter;
    zeroMemory(&idleFilter, sizeof idleFilter);
    alignas(16) float idleBlock[BLOCK_FRAMES];
    if (count < 2) zeroMemory(idleBlock, sizeof idleBlock);
    const FilterLaneVoices v = laneVoices(g, first, count, 2, {&idleFilter, idleBlock});
    if (g.runsLowpass && g.runsHighpass) {
        filterPair<true, true>(v);
    } else if (g.runsLowpass) {
        filterPair<true, false>(v);
    } else if (g.runsHighpass) {
        filterPair<false, true>(v);
    }
}
#else
void processFilterPairSse2(const FilterGroup& g, uint32_t first, uint32_t count) {
    filterOneByOne(g, first, count);
}
#endif

void processFilterGroup(const FilterGroup& g, SimdPath path) {
    if (path == SIMD_PLAIN) {
        filterOneByOne(g, 0, g.count);
        return;
    }
    if (path == SIMD_SSE2) {
        for (uint32_t v = 0; v < g.count; v += 2) processFilterPairSse2(g, v, g.count - v < 2 ? g.count - v : 2);
        return;
    }
    // On AVX2 a pass runs up to three quads side by side: one quad's chain
    // takes nearly as long as two, three take half as long again, so
    // sixteen voices go as two passes of eight, not twelve and four.
    for (uint32_t v = 0; v < g.count;) {
        const uint32_t left = g.count - v;
        const uint32_t take = left <= 12 ? left : (left <= 16 ? 8 : 12);
        processFilterQuadAvx2(g, v, take);
        v += take;
    }
}
