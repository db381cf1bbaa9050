// The noise generator: seeding from the tick count, the audible threshold,
// the band-pass switch, the table reads and their wrap.
#include "voice/noise_generator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/float_mode.h"
#include "support/memory.h"
#include "synth/param_id.h"
#include "voice/mod_matrix.h"
#include "voice/voice_filter.h"
#include "voice_test_support.h"

namespace {

// A voice's noise with its two filter blocks, a zeroed matrix (every
// product 1.0) and a voice buffer filled with a marker value.
struct NoiseTest : ::testing::Test {
    // The record starts zeroed, and tests set parameters through setByte, which stores byte ×
    // 0.01.
    TestInstrument inst;
    ModMatrix mod;
    NoiseGenerator noise;
    alignas(16) float left[BLOCK_FRAMES];
    alignas(16) float right[BLOCK_FRAMES];

    void SetUp() override {
        // Flush-to-zero is switched on, as on the render thread, so the exact float comparisons
        // see the same arithmetic.
        enableFlushToZero();
        std::memset(&mod, 0, sizeof(mod));
        // Zeroing the generator clears its read positions, amount and filter flag; it has to come
        // before the filter pointers are assigned, or it would wipe them.
        std::memset(&noise, 0, sizeof(noise));
        // The inaudible-block test compares these blocks' state with zero straight after setup, so
        // it relies on this memory starting zero-filled.
        noise.lowpass = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
        noise.highpass = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
        // A fatal assertion here stops the test before its body uses a missing filter.
        ASSERT_NE(noise.lowpass, nullptr);
        ASSERT_NE(noise.highpass, nullptr);
        // The marker 7.0 tells a buffer that render cleared apart from one it never touched.
        fillMarker();
        // Byte 100 gives a bandwidth of 1.0, at which setup leaves the filters off.
        inst.setByte(NOISE_BANDWIDTH, 100);  // unfiltered unless a test says so
    }
    void TearDown() override {
        freeAligned(noise.lowpass);
        freeAligned(noise.highpass);
    }

    void fillMarker() {
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) left[i] = right[i] = 7.0f;
    }
    bool renderBlock(float velocityScale) {
        // Setup turns the record, the matrix and the velocity scale into the gain and the band;
        // render then reports whether the block is audible.
        noise.setup(voiceTestTables(), *inst.record, mod, velocityScale);
        return noise.render(voiceTestTables(), {left, right});
    }
    bool bufferIsZero() const {
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            if (left[i] != 0.0f || right[i] != 0.0f) return false;
        }
        return true;
    }
};

}  // namespace

// No filters are needed: seed only sets the read positions and resets amount and filterOn.
TEST(NoiseSeed, PositionsComeFromTheTickCount) {
    // From tick 1 the generator gives 16807 and 282475249.
    pinTickCount(1);
    NoiseGenerator noise = {};
    // Non-zero values here make the reset to zero below visible.
    noise.amount = 0.5f;
    noise.filterOn = 1;
    noise.seed();
    EXPECT_EQ(noise.indexLeft, 16807u);
    // Each position keeps its low 15 bits: 16807 is already below 32768, and 282475249 & 0x7FFF is
    // 15089.
    EXPECT_EQ(noise.indexRight, 282475249u & 0x7FFF);
    EXPECT_EQ(noise.amount, 0.0f);
    EXPECT_EQ(noise.filterOn, 0);

    // Positions stay in the table's first half; seeds taken in the same
    // millisecond read the same noise.
    pinTickCount(20260101u);
    noise.seed();
    NoiseGenerator twin = {};
    twin.seed();
    // Released here so later tests read the real tick count.
    unpinTickCount();
    EXPECT_LT(noise.indexLeft, 32768u);
    EXPECT_LT(noise.indexRight, 32768u);
    EXPECT_EQ(twin.indexLeft, noise.indexLeft);
    EXPECT_EQ(twin.indexRight, noise.indexRight);
}

TEST_F(NoiseTest, UnfilteredNoiseIsTheTableTimesTheGain) {
    inst.setByte(NOISE_AMOUNT, 50);
    noise.indexLeft = 100;
    noise.indexRight = 20000;
    ASSERT_TRUE(renderBlock(0.5f));
    EXPECT_EQ(noise.filterOn, 0);
    // A zeroed matrix, byte 50 (0.5) and velocity 0.5 give a gain of 0.25, built from the same
    // float factors so it can be compared exactly.
    const float gain = 1.0f * (paramFromByte(50) * 0.5f);
    EXPECT_EQ(noise.amount, gain);
    const float* table = voiceTestTables().noiseTable;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        ASSERT_EQ(left[i], table[100 + i] * gain) << i;
        ASSERT_EQ(right[i], table[20000 + i] * gain) << i;
    }
    // Each index moves on by one block of 512 frames: 100 + 512 = 612 and 20000 + 512 = 20512.
    EXPECT_EQ(noise.indexLeft, 612u);
    EXPECT_EQ(noise.indexRight, 20512u);
}

TEST_F(NoiseTest, ReadPositionsWrapAtTheTableEnd) {
    // Byte 100 at velocity 1.0 gives a gain of exactly 1.0, so each sample equals its table entry.
    inst.setByte(NOISE_AMOUNT, 100);
    noise.indexLeft = NOISE_TABLE_SIZE - 100;
    noise.indexRight = NOISE_TABLE_SIZE - 512;
    ASSERT_TRUE(renderBlock(1.0f));
    const float* table = voiceTestTables().noiseTable;
    // Left starts 100 entries from the end: frame 99 reads the last entry, frame 100 wraps to
    // entry 0, and frame 511 reaches entry 411.
    EXPECT_EQ(left[99], table[NOISE_TABLE_SIZE - 1]);
    EXPECT_EQ(left[100], table[0]);
    EXPECT_EQ(left[511], table[411]);
    EXPECT_EQ(right[511], table[NOISE_TABLE_SIZE - 1]);
    EXPECT_EQ(noise.indexLeft, 412u);
    // Right starts exactly one block from the end, so its last frame reads the final entry and its
    // index wraps to 0.
    EXPECT_EQ(noise.indexRight, 0u);
}

// Gains of 0.01 and below are silent: the buffer is cleared and the read
// positions stand still.
TEST_F(NoiseTest, SilentBlocksClearTheBufferAndKeepThePositions) {
    // Each case silences the block a different way: a zero amount, a gain exactly at the
    // threshold, a zero velocity scale, or an evaluated route into the noise amount.
    const struct {
        const char* what;
        int amountByte;
        float velocityScale;
        int envelopeAmountByte;  // -1: no route
    } cases[] = {
        {"noise amount 0", 0, 1.0f, -1},
        {"a gain of exactly 0.01", 1, 1.0f, -1},
        {"velocity scale 0", 100, 0.0f, -1},
        {"a route with amount 0", 100, 1.0f, 50},
    };
    for (const auto& c : cases) {
        fillMarker();
        // Clearing the matrix and the route source on each pass keeps one case's route from
        // reaching the next.
        std::memset(&mod, 0, sizeof(mod));
        inst.setByte(ROUTE0_SOURCE, 0);
        inst.setByte(NOISE_AMOUNT, c.amountByte);
        if (c.envelopeAmountByte >= 0) {
            inst.setByte(ROUTE0_SOURCE, 75);  // envelope 1
            inst.setByte(ROUTE0_AMOUNT, c.envelopeAmountByte);
            inst.setByte(ROUTE0_TARGET, 63);  // noise amount
            // The matrix only takes on the route once it is evaluated from the record; until then
            // the zeroed matrix multiplies by 1.0.
            mod.evaluate(voiceTestTables(), *inst.record);
        }
        // Positions that a silent block must leave as they are.
        noise.indexLeft = 5;
        noise.indexRight = 9;
        EXPECT_FALSE(renderBlock(c.velocityScale)) << c.what;
        if (c.amountByte == 1) {
            // Byte 1 at velocity 1.0 is 0.01f, which still counts as silent; the gain is stored
            // even though nothing is rendered.
            EXPECT_EQ(noise.amount, 0.01f);
        }
        EXPECT_TRUE(bufferIsZero()) << c.what;
        EXPECT_EQ(noise.indexLeft, 5u) << c.what;
        EXPECT_EQ(noise.indexRight, 9u) << c.what;
    }
    // Just above the threshold it sounds.
    std::memset(&mod, 0, sizeof(mod));
    // The matrix is zeroed again just above, so the route left in the record has no effect; byte 2
    // at velocity 0.51 gives 0.0102, just over the threshold.
    inst.setByte(NOISE_AMOUNT, 2);
    EXPECT_TRUE(renderBlock(0.51f));
}

TEST_F(NoiseTest, BandwidthByte99FiltersAndByte100DoesNot) {
    inst.setByte(NOISE_AMOUNT, 100);
    inst.setByte(NOISE_FREQUENCY, 50);
    const float* table = voiceTestTables().noiseTable;

    inst.setByte(NOISE_BANDWIDTH, 100);
    ASSERT_TRUE(renderBlock(1.0f));
    EXPECT_EQ(noise.filterOn, 0);
    // The first render starts at positions 0 with a gain of 1.0, so frame 10 is table entry 10
    // unchanged.
    EXPECT_EQ(left[10], table[10]);

    // Byte 99: the block equals the table run through lowpass then highpass.
    inst.setByte(NOISE_BANDWIDTH, 99);
    // Rewound because the first render moved both positions on by a block; the expected copy below
    // reads the table from entry 0.
    noise.indexLeft = 0;
    noise.indexRight = 0;
    ASSERT_TRUE(renderBlock(1.0f));
    EXPECT_EQ(noise.filterOn, 1);
    // Static, so both start with zeroed state like the generator's filters, which the unfiltered
    // render never ran.
    static VoiceFilter lowpass, highpass;
    // Frequency 0.5 plus bandwidth 0.99 gives a lowpass corner of 1.49, which setup clamps to 1.0;
    // 0.5 - 0.99 gives -0.49 for the highpass, clamped to 0.
    lowpass.setup(voiceTestTables(), paramFromByte(50) + paramFromByte(99), 0.05f, FILTER_LOWPASS);
    highpass.setup(voiceTestTables(), paramFromByte(50) - paramFromByte(99), 0.05f, FILTER_HIGHPASS);
    alignas(16) float expectLeft[BLOCK_FRAMES];
    alignas(16) float expectRight[BLOCK_FRAMES];
    std::memcpy(expectLeft, table, sizeof(expectLeft));
    std::memcpy(expectRight, table, sizeof(expectRight));
    lowpass.process(FILTER_LOWPASS, {expectLeft, expectRight});
    highpass.process(FILTER_HIGHPASS, {expectLeft, expectRight});
    // Matching bytes require the same steps in the same order: lowpass first, then highpass.
    EXPECT_EQ(std::memcmp(left, expectLeft, sizeof(left)), 0);
    EXPECT_EQ(std::memcmp(right, expectRight, sizeof(right)), 0);
    EXPECT_NE(left[10], table[10]);
}

TEST_F(NoiseTest, BandEdgesFollowFrequencyAndBandwidth) {
    inst.setByte(NOISE_AMOUNT, 100);
    inst.setByte(NOISE_FREQUENCY, 20);
    inst.setByte(NOISE_BANDWIDTH, 40);  // wider than the frequency: the low edge clamps to 0
    // The audible flag is ignored here; only the coefficients are checked.
    renderBlock(1.0f);
    static VoiceFilter expected;
    // One block takes both setups because each mode's setup writes only its own coefficients;
    // frequency 0.2 and bandwidth 0.4 give edges of 0 (from -0.2) and 0.6.
    expected.setup(voiceTestTables(), 0.0f, 0.05f, FILTER_HIGHPASS);
    expected.setup(voiceTestTables(), paramFromByte(20) + paramFromByte(40), 0.05f, FILTER_LOWPASS);
    EXPECT_EQ(noise.highpass->hpA1, expected.hpA1);
    EXPECT_EQ(noise.highpass->hpB0, expected.hpB0);
    EXPECT_EQ(noise.lowpass->lpK, expected.lpK);
    EXPECT_EQ(noise.lowpass->lpR, expected.lpR);
}

// A quiet but non-zero gain sets the band's coefficients and leaves its
// state alone, since the filters do not run.
TEST_F(NoiseTest, InaudibleBlockSetsCoefficientsButRunsNoFilter) {
    // Byte 1 at velocity 0.5 gives a gain of 0.005, below the threshold, while a bandwidth of 0.14
    // keeps the band filters in use.
    inst.setByte(NOISE_AMOUNT, 1);
    inst.setByte(NOISE_FREQUENCY, 50);
    inst.setByte(NOISE_BANDWIDTH, 14);
    EXPECT_FALSE(renderBlock(0.5f));
    EXPECT_NE(noise.lowpass->lpP, 0.0f);
    EXPECT_NE(noise.highpass->hpB0, 0.0f);
    static VoiceFilter zero;
    // The bytes before lpK are the state fields, which must still be zero because no filter ran.
    EXPECT_EQ(std::memcmp(noise.lowpass, &zero, offsetof(VoiceFilter, lpK)), 0);
    EXPECT_EQ(std::memcmp(noise.highpass, &zero, offsetof(VoiceFilter, lpK)), 0);
}
