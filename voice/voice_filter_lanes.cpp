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
    FilterLanes* highpass[] = {&f.hpIn1, &f.hpIn2, &f.hpOut1, &f.hpOut2};
    FilterLanes** targets = mode == FILTER_LOWPASS ? lowpass : highpass;
    for (uint32_t n = 0; n < count; ++n) {
        *targets[n] = finite ? FilterLanes{{fields[n][0], fields[n][1], 0.0f, 0.0f}} : FilterLanes{};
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

const uint32_t CHUNK_FRAMES = 4;

// Two voices: lanes 0 and 1 the first voice's left and right, 2 and 3 the
// second's.
__m128 pairOf(const VoiceFilter* const* f, float VoiceFilter::*field) {
    return _mm_setr_ps(f[0]->*field, f[0]->*field, f[1]->*field, f[1]->*field);
}
__m128 stateOf(const VoiceFilter* const* f, FilterLanes VoiceFilter::*field) {
    return _mm_setr_ps((f[0]->*field).lane[0], (f[0]->*field).lane[1], (f[1]->*field).lane[0],
                       (f[1]->*field).lane[1]);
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

// One pair's filters: coefficients and state.
struct PairFilters {
    __m128 k, p, r, prevIn, s1, s2, s3, s4;
    __m128 a1, a2, b0, b1, b2, in1, in2, out1, out2;
    float* lanes[4];  // lane j's buffer: voice j / 2, left for even j

    void load(const FilterLaneVoices& v) {
        const VoiceFilter* const* lp = v.lowpass;
        k = pairOf(lp, &VoiceFilter::lpK);
        p = pairOf(lp, &VoiceFilter::lpP);
        r = pairOf(lp, &VoiceFilter::lpR);
        prevIn = stateOf(lp, &VoiceFilter::lpPrevIn);
        s1 = stateOf(lp, &VoiceFilter::lpStage1);
        s2 = stateOf(lp, &VoiceFilter::lpStage2);
        s3 = stateOf(lp, &VoiceFilter::lpStage3);
        s4 = stateOf(lp, &VoiceFilter::lpStage4);
        const VoiceFilter* const* hp = v.highpass;
        a1 = pairOf(hp, &VoiceFilter::hpA1);
        a2 = pairOf(hp, &VoiceFilter::hpA2);
        b0 = pairOf(hp, &VoiceFilter::hpB0);
        b1 = pairOf(hp, &VoiceFilter::hpB1);
        b2 = pairOf(hp, &VoiceFilter::hpB2);
        in1 = stateOf(hp, &VoiceFilter::hpIn1);
        in2 = stateOf(hp, &VoiceFilter::hpIn2);
        out1 = stateOf(hp, &VoiceFilter::hpOut1);
        out2 = stateOf(hp, &VoiceFilter::hpOut2);
        for (uint32_t n = 0; n < 2; ++n) {
            lanes[2 * n] = v.left[n];
            lanes[2 * n + 1] = v.right[n];
        }
    }

    template <bool LOWPASS, bool HIGHPASS>
    void store(const FilterLaneVoices& v) const {
        if (LOWPASS) {
            const __m128 state[LOWPASS_FIELDS] = {prevIn, s1, s2, s3, s4};
            handBack(v.lowpass, v.count, FILTER_LOWPASS, state, LOWPASS_FIELDS);
        }
        if (HIGHPASS) {
            const __m128 state[HIGHPASS_FIELDS] = {in1, in2, out1, out2};
            handBack(v.highpass, v.count, FILTER_HIGHPASS, state, HIGHPASS_FIELDS);
        }
    }

    // One frame through the lowpass, then the highpass.
    template <bool LOWPASS, bool HIGHPASS>
    __m128 step(__m128 frame) {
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
            frame = _mm_sub_ps(y4, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(y4, y4), y4), _mm_set1_ps(ONE_SIXTH)));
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
        return frame;
    }
};

// Up to two pairs side by side, four frames of each lane read and written
// at once through a 4 x 4 transpose.
template <bool LOWPASS, bool HIGHPASS, uint32_t PAIRS>
void filterPairs(const FilterLaneVoices* voices) {
    PairFilters pairs[PAIRS];
    for (uint32_t q = 0; q < PAIRS; ++q) pairs[q].load(voices[q]);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += CHUNK_FRAMES) {
        __m128 frames[PAIRS][CHUNK_FRAMES];
        for (uint32_t q = 0; q < PAIRS; ++q) {
            for (uint32_t j = 0; j < 4; ++j) frames[q][j] = _mm_loadu_ps(pairs[q].lanes[j] + i);
            _MM_TRANSPOSE4_PS(frames[q][0], frames[q][1], frames[q][2], frames[q][3]);
        }
        for (uint32_t f = 0; f < CHUNK_FRAMES; ++f) {
            for (uint32_t q = 0; q < PAIRS; ++q) frames[q][f] = pairs[q].template step<LOWPASS, HIGHPASS>(frames[q][f]);
        }
        for (uint32_t q = 0; q < PAIRS; ++q) {
            _MM_TRANSPOSE4_PS(frames[q][0], frames[q][1], frames[q][2], frames[q][3]);
            for (uint32_t j = 0; j < 4; ++j) _mm_storeu_ps(pairs[q].lanes[j] + i, frames[q][j]);
        }
    }
    for (uint32_t q = 0; q < PAIRS; ++q) pairs[q].template store<LOWPASS, HIGHPASS>(voices[q]);
}

template <uint32_t PAIRS>
void filterPairsOfGroup(const FilterGroup& g, const FilterLaneVoices* voices) {
    if (g.runsLowpass && g.runsHighpass) {
        filterPairs<true, true, PAIRS>(voices);
    } else if (g.runsLowpass) {
        filterPairs<true, false, PAIRS>(voices);
    } else if (g.runsHighpass) {
        filterPairs<false, true, PAIRS>(voices);
    }
}

}  // namespace

void processFilterPairSse2(const FilterGroup& g, uint32_t first, uint32_t count) {
    alignas(16) VoiceFilter idleFilter;
    zeroMemory(&idleFilter, sizeof idleFilter);
    alignas(16) float idleBlock[BLOCK_FRAMES];
    if (count % 2 != 0) zeroMemory(idleBlock, sizeof idleBlock);
    FilterLaneVoices voices[2];
    voices[0] = laneVoices(g, first, count < 2 ? count : 2, 2, {&idleFilter, idleBlock});
    if (count <= 2) {
        filterPairsOfGroup<1>(g, voices);
    } else {
        voices[1] = laneVoices(g, first + 2, count - 2, 2, {&idleFilter, idleBlock});
        filterPairsOfGroup<2>(g, voices);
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
        // Two pairs to a pass: two chains side by side.
        for (uint32_t v = 0; v < g.count; v += 4) processFilterPairSse2(g, v, g.count - v < 4 ? g.count - v : 4);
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
