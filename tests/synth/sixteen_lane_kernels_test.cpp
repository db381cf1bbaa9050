// Avx512Lanes' operations that no path's kernels use yet (bit casts, masks
// from compares, the first set lane, even lanes, interleaving, 16-bit
// stores, pairs doubled), through the kernels written over them, against
// the plain path's bits.
#include "support/sixteen_lane_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "song/note_event.h"
#include "support/random.h"
#include "support/simd_path.h"
#include "synth/constants.h"
#include "synth/synth_tables.h"
#include "wavetable/inverse_fft.h"
#include "wavetable/unison_oscillator.h"

namespace {

// Skips every test when the AVX-512 path cannot run. Otherwise `wide` holds the sixteen-lane
// kernels, which are compared bit for bit against the plain path's. `wide` starts zeroed and is
// filled only after the skip check.
struct SixteenLanes : testing::Test {
    void SetUp() override {
        if (!simdPathRuns(SIMD_AVX512)) GTEST_SKIP() << "no AVX-512 on this processor or in this build";
        wide = sixteenLaneKernels();
    }
    const KernelTable& plain = kernelsFor(SIMD_PLAIN);
    KernelTable wide = {};
};

TEST_F(SixteenLanes, ScansFindWhatThePlainOnesFind) {
    // The values placed in the block are non-finite values, values either side of 16 in size, a
    // subnormal (1e-40f), negative zero and an ordinary value.
    const float odd[] = {NAN, INFINITY, -16.0f, 15.999999f, 1e-40f, -0.0f, 0.3f};
    alignas(64) float block[BLOCK_FRAMES];
    for (float sample : odd) {
        // The positions cover the first lane, both sides of each sixteen-lane boundary (15 and 16,
        // then 31) and the last frame. Frames before `at` are negative zero and frames after it
        // form a small falling ramp, so only the placed sample stands out.
        for (uint32_t at : {0u, 15u, 16u, 31u, 255u, BLOCK_FRAMES - 1}) {
            for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) block[i] = i < at ? -0.0f : float(i) * -0.0009f;
            block[at] = sample;
            for (uint32_t bound : {255u, 131u}) {
                EXPECT_EQ(wide.channelWithinBound(block, bound), plain.channelWithinBound(block, bound))
                    << sample << " at " << at;
            }
            EXPECT_EQ(wide.firstLoudRun(block), plain.firstLoudRun(block)) << sample << " at " << at;
        }
    }
    std::vector<NoteEvent> events;
    // 53 events, not a multiple of 16, so a tail past the last full group of lanes is scanned.
    // Every seventh time (i % 7 == 3) is NaN and the rest are scattered multiples of 0.25. Each
    // window is 1.5 long.
    for (int i = 0; i < 53; ++i) events.push_back({i % 7 == 3 ? NAN : float((i * 37) % 53) * 0.25f, 60, 100});
    for (uint32_t start : {0u, 5u, 17u, 40u}) {
        for (float from : {-1.0f, 2.0f, 6.25f, 20.0f}) {
            const uint32_t count = uint32_t(events.size());
            EXPECT_EQ(wide.nextInWindow(events.data(), start, count, from, from + 1.5f),
                      plain.nextInWindow(events.data(), start, count, from, from + 1.5f))
                << "from " << from << ", start " << start;
        }
    }
}

TEST_F(SixteenLanes, BlockKernelsGiveThePlainBits) {
    Random random = {29};
    alignas(64) float left[BLOCK_FRAMES], right[BLOCK_FRAMES];
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        left[i] = (float(i) - 256.0f) * 0.00025f;
        right[i] = i % 9 == 0 ? NAN : random.nextUnit() * 40.0f - 20.0f;
    }
    int16_t widePcm[2 * BLOCK_FRAMES], plainPcm[2 * BLOCK_FRAMES];
    // Left is a small linear ramp. Right has NaN at every ninth frame and values up to ±20, which
    // at scale 2000 reach 40000, past the 16-bit range, so the conversion of both NaN and
    // out-of-range values is compared.
    wide.pcm16({left, right}, widePcm, 2000.0f);
    plain.pcm16({left, right}, plainPcm, 2000.0f);
    EXPECT_EQ(std::memcmp(widePcm, plainPcm, sizeof widePcm), 0);

    // Made static to keep the large buffers off the stack; both start from the same random data.
    alignas(64) static float wideData[FFT_FLOATS], plainData[FFT_FLOATS];
    for (uint32_t i = 0; i < FFT_FLOATS; ++i) wideData[i] = plainData[i] = random.nextUnit() * 2.0f - 1.0f;
    inverseFftWith(wideData, wide);
    inverseFftWith(plainData, plain);
    EXPECT_EQ(std::memcmp(wideData, plainData, sizeof wideData), 0);

    // The tables are filled directly instead of being built: a slow sine and random values.
    // driftBins runs at depth 0, at an inner depth and at 1, with a fixed phase argument of
    // 12345.6.
    static SynthTables tables;
    static float spectrum[2 * SPECTRUM_BINS], wideDrifted[2 * SPECTRUM_BINS], plainDrifted[2 * SPECTRUM_BINS];
    for (uint32_t i = 0; i < TABLE_SIZE; ++i) {
        tables.sineTable[i] = std::sin(float(i) * 0.01f);
        tables.randomSineTable[i] = random.nextUnit();
    }
    for (float& bin : spectrum) bin = random.nextUnit();
    for (float depth : {0.0f, 0.35f, 1.0f}) {
        wide.driftBins(tables.sineTable, tables.randomSineTable, spectrum, wideDrifted, depth, 12345.6f);
        plain.driftBins(tables.sineTable, tables.randomSineTable, spectrum, plainDrifted, depth, 12345.6f);
        EXPECT_EQ(std::memcmp(wideDrifted, plainDrifted, sizeof wideDrifted), 0) << "depth " << depth;
    }
}

}  // namespace
