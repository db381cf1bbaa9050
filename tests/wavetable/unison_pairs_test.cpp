// The vector forms of the unison pairs against the plain one: the same
// inputs give the same bits in the channels and in the phases, for every
// pair count (full and part-filled vectors) and for phases that wrap once,
// many times, run below zero or are not numbers at all.
#include "wavetable/unison_pairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "support/random.h"
#include "synth/constants.h"
#include "wavetable/unison_oscillator.h"

namespace {

struct PairCase {
    alignas(32) float table[2 * WAVETABLE_SIZE];
    alignas(32) float left[BLOCK_FRAMES];
    alignas(32) float right[BLOCK_FRAMES];
    float phases[2 * MAX_UNISON_PAIRS];
    float stepsLeft[MAX_UNISON_PAIRS];
    float stepsRight[MAX_UNISON_PAIRS];
    UnisonPairs pairs;

    PairCase(uint32_t seed, uint32_t count) {
        Random random = {seed};
        auto signedUnit = [&] { return random.nextUnit() * 2.0f - 1.0f; };
        for (float& x : table) x = signedUnit() * 1.5f;
        table[2 * 7] = std::numeric_limits<float>::quiet_NaN();
        for (uint32_t t = 0; t < BLOCK_FRAMES; ++t) {
            left[t] = signedUnit();
            right[t] = signedUnit();
        }
        for (uint32_t n = 0; n < 2 * MAX_UNISON_PAIRS; ++n) phases[n] = random.nextUnit() * 1.1f;
        for (uint32_t p = 0; p < MAX_UNISON_PAIRS; ++p) {
            stepsLeft[p] = random.nextUnit() * 0.05f;
            stepsRight[p] = signedUnit() * 0.05f;  // runs below zero
        }
        // A step that wraps many cycles at once, and a phase far out.
        stepsLeft[count - 1] = 3.75f;
        phases[1] = 5e7f;
        pairs = {table, left, right, phases, stepsLeft, stepsRight, count, 1.0f + random.nextUnit() * 8.0f,
                 random.nextUnit() * 0.1f, random.nextUnit() * 0.1f};
    }
};

void expectSameBits(const float* a, const float* b, uint32_t n, const char* what) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        ASSERT_EQ(x, y) << what << " " << i;
    }
}

void checkPath(void (*render)(const UnisonPairs&)) {
    for (uint32_t count = 1; count <= MAX_UNISON_PAIRS; ++count) {
        SCOPED_TRACE(count);
        auto expected = std::make_unique<PairCase>(100 + count, count);
        auto actual = std::make_unique<PairCase>(100 + count, count);
        actual->pairs.table = actual->table;
        renderUnisonPairsPlain(expected->pairs);
        render(actual->pairs);
        expectSameBits(expected->left, actual->left, BLOCK_FRAMES, "left");
        expectSameBits(expected->right, actual->right, BLOCK_FRAMES, "right");
        expectSameBits(expected->phases, actual->phases, 2 * MAX_UNISON_PAIRS, "phase");
    }
}

}  // namespace

TEST(UnisonPairs, Sse2MatchesPlain) { checkPath(renderUnisonPairsSse2); }

TEST(UnisonPairs, Avx2MatchesPlain) {
    if (bestSimdPath() < SIMD_AVX2) GTEST_SKIP() << "no AVX2 on this processor or in this build";
    checkPath(renderUnisonPairsAvx2);
}

TEST(UnisonPairs, WrapPhaseTakesWholeCyclesOffAboveOne) {
    EXPECT_EQ(wrapPhase(0.5f), 0.5f);
    EXPECT_EQ(wrapPhase(1.0f), 1.0f);
    EXPECT_EQ(wrapPhase(-3.0f), -3.0f);
    EXPECT_EQ(wrapPhase(1.25f), 0.25f);
    EXPECT_EQ(wrapPhase(7.0f), 1.0f);
    EXPECT_EQ(wrapPhase(7.5f), 0.5f);
    EXPECT_EQ(wrapPhase(3e8f), 1.0f);
    EXPECT_TRUE(std::isnan(wrapPhase(std::numeric_limits<float>::quiet_NaN())));
}
