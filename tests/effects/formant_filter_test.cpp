/*
 * Tests how formantSet maps the vowel parameter to one of five coefficient sets, and runs
 * processFormant through the rig. It checks an impulse's first two outputs, that a mix byte of 0
 * passes the input while the filter memory still moves, and that each vowel's response dies away.
 */
#include "effects/formant_filter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effect_rig.h"

struct FormantTest : ::testing::Test {
    EffectRig rig;
    FormantFilter* filter = static_cast<FormantFilter*>(createFormant(effectTestRandom(), testReach()));
    void TearDown() override { destroyEffect(filter); }
};

TEST(FormantSet, VowelBytesSelectSetsAndLargeOnesHoldTheLast) {
    const int cases[][2] = {{0, 0},  {12, 0}, {13, 1}, {37, 1},  {38, 2},  {62, 2},
                            {63, 3}, {87, 3}, {88, 4}, {112, 4}, {113, 4}, {255, 4}};
    // Byte 12 picks set 0 and byte 13 set 1; byte 37 picks set 1 and byte 38 set 2. The cases fit
    // rounding four times the value, held at 4 from byte 113 up.
    for (const auto& c : cases) EXPECT_EQ(formantSet(float(c[0]) * 0.01f), uint32_t(c[1])) << c[0];
    EXPECT_EQ(formantSet(NAN), 0u);
}

TEST_F(FormantTest, ImpulseGivesTheInputGainThenItsFirstEcho) {
    rig.setByte(FORMANT_MIX, 100);
    rig.silence(BLOCK_FRAMES);
    rig.left[0] = 1.0f;
    rig.run(processFormant, filter);
    const double* c = FORMANT_COEFFICIENTS[0];
    // These come from set 0's row: the first output is its input gain c[0] and the next is c[0]
    // times c[1].
    EXPECT_EQ(rig.left[0], float(c[0]));
    EXPECT_FLOAT_EQ(rig.left[0], 3.11044e-06f);
    EXPECT_EQ(rig.left[1], float(c[0] * c[1]));
    EXPECT_NEAR(rig.left[1], 2.78187e-05f, 1e-9f);
    for (float sample : rig.right) ASSERT_EQ(sample, 0.0f);
}

TEST_F(FormantTest, NoMixPassesTheInputWhileTheFilterRuns) {
    rig.setByte(FORMANT_VOWEL, 50);
    rig.setByte(FORMANT_MIX, 0);
    rig.noise(2 * BLOCK_FRAMES, 21);
    std::vector<float> left = rig.left, right = rig.right;
    rig.run(processFormant, filter);
    EXPECT_EQ(rig.left, left);
    EXPECT_EQ(rig.right, right);
    EXPECT_NE(filter->memory[0][0], 0.0);
    EXPECT_NE(filter->memory[1][0], 0.0);
}

TEST_F(FormantTest, EveryVowelRingsAndDiesAway) {
    for (int vowelByte : {0, 25, 50, 75, 100}) {
        // Each vowel gets a fresh filter, so no ringing from the previous vowel carries over.
        FormantFilter* fresh = static_cast<FormantFilter*>(createFormant(effectTestRandom(), testReach()));
        rig.setByte(FORMANT_VOWEL, vowelByte);
        rig.setByte(FORMANT_MIX, 100);
        rig.silence(200 * BLOCK_FRAMES);  // 2.3 seconds
        rig.left[0] = 1.0f;
        rig.run(processFormant, fresh);
        float early = 0.0f, late = 0.0f;
        for (size_t n = 0; n < 4410; ++n) early = std::fmax(early, std::fabs(rig.left[n]));
        for (size_t n = rig.left.size() - 4410; n < rig.left.size(); ++n)
            late = std::fmax(late, std::fabs(rig.left[n]));
        EXPECT_GT(early, 1e-4f) << vowelByte;
        // The peak over the last 4410 frames must be under a millionth of the peak over the first
        // 4410.
        EXPECT_LT(late, early * 1e-6f) << vowelByte;
        destroyEffect(fresh);
    }
}
