// Voices' filters in the eight lanes of AVX2 vectors: voice n's left and
// right in lanes 2n and 2n + 1 of a quad, and up to three quads a pass, whose
// chains run side by side. Eight frames of each of the eight lanes are
// loaded and turned into eight frame vectors (an 8 x 8 transpose), and
// turned back after filtering, so each buffer is read and written eight
// frames at a time.
#include "support/avx2_build.h"
#include "support/memory.h"
#include "support/transpose_avx2.h"
#include "voice/voice_filter.h"
#include "voice/voice_filter_lanes.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

namespace {

// Equal to the chain's FILTER_CLIP_SIXTH, so the clip multiplies by the same float on every path.
const float ONE_SIXTH = 0.16666667f;
const uint32_t MOST_FIELDS = 5;
const uint32_t LOWPASS_FIELDS = 5;
const uint32_t HIGHPASS_FIELDS = 4;
// Eight frames of eight lanes form the square block transpose8x8 turns; BLOCK_FRAMES must be a
// multiple of it.
const uint32_t CHUNK_FRAMES = 8;
// Three quads of four voices: a pass takes at most 12 voices.
const uint32_t MOST_QUADS = 3;

// One coefficient per voice, repeated into that voice's left and right lanes; it reads exactly
// four records, so idle slots must point at a real filter.
AVX2_CODE __m256 quadOf(const VoiceFilter* const* f, float VoiceFilter::*field) {
    return _mm256_setr_ps(f[0]->*field, f[0]->*field, f[1]->*field, f[1]->*field, f[2]->*field,
                          f[2]->*field, f[3]->*field, f[3]->*field);
}

// Lanes 0 and 1 of each voice's state field, the left and right channels; the record's lanes 2 and
// 3 are not loaded.
AVX2_CODE __m256 stateOf(const VoiceFilter* const* f, FilterLanes VoiceFilter::*field) {
    return _mm256_setr_ps((f[0]->*field).lane[0], (f[0]->*field).lane[1], (f[1]->*field).lane[0],
                          (f[1]->*field).lane[1], (f[2]->*field).lane[0], (f[2]->*field).lane[1],
                          (f[3]->*field).lane[0], (f[3]->*field).lane[1]);
}

// Spills the vectors so that voice v's field n sits at lanes[n][2v] (left) and lanes[n][2v + 1]
// (right), then stores only the first count voices; idle lanes' state is dropped.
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

// One quad's filters: coefficients and state.
struct QuadFilters {
    __m256 k, p, r, prevIn, s1, s2, s3, s4;
    __m256 a1, a2, b0, b1, b2, in1, in2, out1, out2;
    float* lanes[8];  // lane j's buffer: voice j / 2, left for even j

    // Both modes' coefficients and state are loaded whichever stages run; laneVoices points a
    // stage the group skips at the idle filter, so these reads stay in valid records and the
    // values are never stepped or stored.
    AVX2_CODE void load(const FilterLaneVoices& v) {
        const VoiceFilter* const* lp = v.lowpass;
        k = quadOf(lp, &VoiceFilter::lpK);
        p = quadOf(lp, &VoiceFilter::lpP);
        r = quadOf(lp, &VoiceFilter::lpR);
        prevIn = stateOf(lp, &VoiceFilter::lpPrevIn);
        s1 = stateOf(lp, &VoiceFilter::lpStage1);
        s2 = stateOf(lp, &VoiceFilter::lpStage2);
        s3 = stateOf(lp, &VoiceFilter::lpStage3);
        s4 = stateOf(lp, &VoiceFilter::lpStage4);
        const VoiceFilter* const* hp = v.highpass;
        a1 = quadOf(hp, &VoiceFilter::hpA1);
        a2 = quadOf(hp, &VoiceFilter::hpA2);
        b0 = quadOf(hp, &VoiceFilter::hpB0);
        b1 = quadOf(hp, &VoiceFilter::hpB1);
        b2 = quadOf(hp, &VoiceFilter::hpB2);
        in1 = stateOf(hp, &VoiceFilter::hpIn1);
        in2 = stateOf(hp, &VoiceFilter::hpIn2);
        out1 = stateOf(hp, &VoiceFilter::hpOut1);
        out2 = stateOf(hp, &VoiceFilter::hpOut2);
        for (uint32_t n = 0; n < 4; ++n) {
            lanes[2 * n] = v.left[n];
            lanes[2 * n + 1] = v.right[n];
        }
    }

    template <bool LOWPASS, bool HIGHPASS>
    AVX2_CODE void store(const FilterLaneVoices& v) const {
        if (LOWPASS) {
            const __m256 state[LOWPASS_FIELDS] = {prevIn, s1, s2, s3, s4};
            handBack(v.lowpass, v.count, FILTER_LOWPASS, state, LOWPASS_FIELDS);
        }
        if (HIGHPASS) {
            const __m256 state[HIGHPASS_FIELDS] = {in1, in2, out1, out2};
            handBack(v.highpass, v.count, FILTER_HIGHPASS, state, HIGHPASS_FIELDS);
        }
    }

    // One frame through the lowpass, then the highpass.
    template <bool LOWPASS, bool HIGHPASS>
    AVX2_CODE __attribute__((always_inline)) __m256 step(__m256 frame) {
        // Operation for operation and in the same association order as FilterChain::step, with
        // separate multiplies and adds rather than fused ones, since any other rounding would
        // break the bit-identical results the grouped and single-voice paths share.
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
            // The clip shapes the output only; the feedback takes the bare y4.
            frame = _mm256_sub_ps(y4, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(y4, y4), y4), oneSixth()));
        }
        // Sums (b1 in1 + b0 frame) + b2 in2 before subtracting the feedback terms, the chain's own
        // order.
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
        return frame;
    }

    static AVX2_CODE __m256 oneSixth() { return _mm256_set1_ps(ONE_SIXTH); }
};

// Coefficients and state stay in registers for the whole block and go back to the records once, at
// the end.
template <bool LOWPASS, bool HIGHPASS, uint32_t QUADS>
AVX2_CODE void filterQuads(const FilterLaneVoices* voices) {
    QuadFilters quads[QUADS];
    for (uint32_t q = 0; q < QUADS; ++q) quads[q].load(voices[q]);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += CHUNK_FRAMES) {
        __m256 frames[QUADS][CHUNK_FRAMES];
        for (uint32_t q = 0; q < QUADS; ++q) {
            // Row j holds lane j's frames i to i + 7; after the transpose, frames[q][f] holds
            // frame i + f of all eight lanes.
            for (uint32_t j = 0; j < 8; ++j) frames[q][j] = _mm256_loadu_ps(quads[q].lanes[j] + i);
            transpose8x8(frames[q]);
        }
        // Frames stay in order within a quad, since each depends on the last; the quads interleave
        // inside, so their independent chains can overlap.
        for (uint32_t f = 0; f < CHUNK_FRAMES; ++f) {
            for (uint32_t q = 0; q < QUADS; ++q) {
                frames[q][f] = quads[q].template step<LOWPASS, HIGHPASS>(frames[q][f]);
            }
        }
        // A second transpose turns frame vectors back into per-lane rows for the store.
        for (uint32_t q = 0; q < QUADS; ++q) {
            transpose8x8(frames[q]);
            for (uint32_t j = 0; j < 8; ++j) _mm256_storeu_ps(quads[q].lanes[j] + i, frames[q][j]);
        }
    }
    for (uint32_t q = 0; q < QUADS; ++q) quads[q].template store<LOWPASS, HIGHPASS>(voices[q]);
}

template <uint32_t QUADS>
AVX2_CODE void filterQuadsOfGroup(const FilterGroup& g, const FilterLaneVoices* voices) {
    if (g.runsLowpass && g.runsHighpass) {
        filterQuads<true, true, QUADS>(voices);
    } else if (g.runsLowpass) {
        filterQuads<true, false, QUADS>(voices);
    } else if (g.runsHighpass) {
        filterQuads<false, true, QUADS>(voices);
    }
}

}  // namespace

AVX2_CODE void processFilterQuadAvx2(const FilterGroup& g, uint32_t first, uint32_t count) {
    // All-zero coefficients make an idle lane turn zero input into zero output, and its zero state
    // stays finite.
    VoiceFilter idleFilter;
    zeroMemory(&idleFilter, sizeof idleFilter);
    alignas(32) float idleBlock[BLOCK_FRAMES];
    // Idle lanes read this block only when some quad has fewer than four voices; with count 6, the
    // second quad has two idle voices and 6 % 4 = 2 triggers the clear. Each idle lane writes back
    // the zeros it read.
    if (count % 4 != 0) zeroMemory(idleBlock, sizeof idleBlock);
    FilterLaneVoices voices[MOST_QUADS];
    uint32_t quads = 0;
    for (uint32_t v = 0; v < count; v += 4) {
        // Quads of four from first + v: with count 6, v = 0 takes 4 voices and v = 4 takes 2,
        // giving quads = 2; count from 1 to 12 fits voices.
        voices[quads++] = laneVoices(g, first + v, count - v < 4 ? count - v : 4, 4, {&idleFilter, idleBlock});
    }
    // The quad count becomes a template argument, so the arrays and loops over quads have fixed
    // size.
    if (quads == 1) {
        filterQuadsOfGroup<1>(g, voices);
    } else if (quads == 2) {
        filterQuadsOfGroup<2>(g, voices);
    } else {
        filterQuadsOfGroup<3>(g, voices);
    }
}
#else
// Without an AVX2 build, the same voices go to processFilterPairSse2 in runs of at most four, in
// order.
void processFilterQuadAvx2(const FilterGroup& g, uint32_t first, uint32_t count) {
    for (uint32_t v = 0; v < count; v += 4) processFilterPairSse2(g, first + v, count - v < 4 ? count - v : 4);
}
#endif
