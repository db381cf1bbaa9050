// The vector forms of the unison pairs against the plain one: the same
// inputs give the same bits in the channels and in the phases, for every
// pair count (full and part-filled vectors) and for phases that wrap once,
// many times, run below zero or are not numbers at all.
#include "wavetable/unison_pairs.h"

#include "wavetable/unison_batch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "support/random.h"
#include "support/simd_paths.h"
#include "synth/kernel_table.h"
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

TEST(UnisonPairs, EveryPathMatchesPlain) {
    std::vector<SimdPath> paths = vectorPathsThatRun();
    paths.insert(paths.begin(), SIMD_PLAIN);
    for (SimdPath path : paths) {
        SCOPED_TRACE(simdPathName(path));
        checkPath(kernelsFor(path).unisonPairs);
    }
}

static void checkQueuedVoices(SimdPath path) {
    const uint32_t counts[] = {1, 4, 2, 3, 10, 5, 1, 1, 7};
    std::vector<std::unique_ptr<PairCase>> expected, actual;
    static_assert(sizeof(void*) == 8, "the far table needs a 64-bit address space");
    auto batch = std::make_unique<UnisonBatch>();
    batch->clear();
    for (uint32_t n = 0; n < std::size(counts); ++n) {
        expected.push_back(std::make_unique<PairCase>(300 + n, counts[n]));
        actual.push_back(std::make_unique<PairCase>(300 + n, counts[n]));
    }
    // Voice 2's table is copied far off, beyond what a 32-bit index reaches
    // from the first table (where the address space allows).
    const size_t farBytes = sizeof actual[2]->table;
    uintptr_t farAddress = (reinterpret_cast<uintptr_t>(actual[0]->table) + (uintptr_t(1) << 36)) & ~uintptr_t(4095);
    void* far = mmap(reinterpret_cast<void*>(farAddress), farBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (far != MAP_FAILED) {
        std::memcpy(far, actual[2]->table, farBytes);
        actual[2]->pairs.table = static_cast<float*>(far);
    }
    for (uint32_t n = 0; n < std::size(counts); ++n) {
        renderUnisonPairsPlain(expected[n]->pairs);
        batch->add(actual[n]->pairs);
    }
    batch->run(kernelsFor(path));
    if (far != MAP_FAILED) munmap(far, farBytes);
    for (uint32_t n = 0; n < std::size(counts); ++n) {
        SCOPED_TRACE(n);
        expectSameBits(expected[n]->left, actual[n]->left, BLOCK_FRAMES, "left");
        expectSameBits(expected[n]->right, actual[n]->right, BLOCK_FRAMES, "right");
        expectSameBits(expected[n]->phases, actual[n]->phases, 2 * MAX_UNISON_PAIRS, "phase");
    }
}

// Voices of every pair count queued together, so that groups hold pairs of
// two or three voices and a voice's pairs straddle groups; one voice's table
// lies far from the others' and plays in a pack of its own.
TEST(UnisonPairs, QueuedVoicesMatchEachVoiceAloneOnEveryPath) {
    std::vector<SimdPath> paths = vectorPathsThatRun();
    paths.insert(paths.begin(), SIMD_PLAIN);
    for (SimdPath path : paths) {
        SCOPED_TRACE(simdPathName(path));
        checkQueuedVoices(path);
    }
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
