/*
 * Tests the three-band equaliser through the shared effect rig: each fixture test creates one
 * equaliser, sets the low, mid and high gain bytes, fills the rig's channels and runs
 * processEqualiser over them. The gain curve is checked on its own at bytes on either side of its
 * knee at 50. The block tests check a three-frame delay at unity, silence at zero gain, and what
 * the low and high bands alone do to a constant.
 */
#include "effects/equaliser.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effect_rig.h"

struct EqualiserTest : ::testing::Test {
    EffectRig rig;
    Equaliser* eq = static_cast<Equaliser*>(createEqualiser(effectTestRandom(), testReach()));
    void TearDown() override { destroyEffect(eq); }
    void setGains(int low, int mid, int high) {
        rig.setByte(EQ_LOW_GAIN, low);
        rig.setByte(EQ_MID_GAIN, mid);
        rig.setByte(EQ_HIGH_GAIN, high);
    }
};

TEST(EqualiserGain, CurveThroughItsKnee) {
    const struct {
        int byte;
        float gain;
    } cases[] = {{0, 0.0f},  {25, 0.5f}, {50, 1.0f},   {51, 1.004f},
                 {60, 1.4f}, {75, 3.5f}, {100, 11.0f}, {255, 169.1f}};
    for (const auto& c : cases)
        EXPECT_NEAR(equaliserGain(float(c.byte) * 0.01f), c.gain, 1e-4f) << c.byte;
}

TEST_F(EqualiserTest, UnityGainsDelayByThreeFrames) {
    setGains(50, 50, 50);
    rig.noise(4 * BLOCK_FRAMES, 17);
    rig.right.assign(rig.right.size(), 0.0f);
    std::vector<float> input = rig.left;
    rig.run(processEqualiser, eq);
    for (size_t n = 0; n < 3; ++n) EXPECT_NEAR(rig.left[n], 0.0f, 1e-6f) << n;
    // Every later sample equals the input three frames before it, across four blocks, so the delay
    // carries over block boundaries.
    for (size_t n = 3; n < input.size(); ++n) ASSERT_NEAR(rig.left[n], input[n - 3], 1e-6f) << n;
    for (float sample : rig.right) ASSERT_EQ(sample, 0.0f);
    for (uint32_t k = 0; k < EQ_POLES; ++k) {
        EXPECT_EQ(eq->lowPoles[k][2], 0.0f);
        EXPECT_EQ(eq->highPoles[k][3], 0.0f);
    }
}

TEST_F(EqualiserTest, ZeroGainsSilence) {
    setGains(0, 0, 0);
    rig.noise(BLOCK_FRAMES, 3);
    rig.run(processEqualiser, eq);
    for (size_t n = 0; n < rig.left.size(); ++n) {
        ASSERT_EQ(rig.left[n], 0.0f) << n;
        ASSERT_EQ(rig.right[n], 0.0f) << n;
    }
}

TEST_F(EqualiserTest, LowBandAloneChargesTowardsAConstant) {
    setGains(50, 0, 0);
    rig.silence(4 * BLOCK_FRAMES);
    rig.left.assign(rig.left.size(), 1.0f);
    rig.right.assign(rig.right.size(), -1.0f);
    rig.run(processEqualiser, eq);
    // The low band charges from zero and never falls back. It stays under half after ten frames
    // and ends within 1e-6 of each channel's constant.
    for (size_t n = 1; n < rig.left.size(); ++n) ASSERT_GE(rig.left[n], rig.left[n - 1]) << n;
    EXPECT_LT(rig.left[10], 0.5f);
    EXPECT_NEAR(rig.left.back(), 1.0f, 1e-6f);
    EXPECT_NEAR(rig.right.back(), -1.0f, 1e-6f);
}

TEST_F(EqualiserTest, HighBandAloneRemovesAConstant) {
    setGains(0, 0, 50);
    rig.silence(4 * BLOCK_FRAMES);
    rig.left.assign(rig.left.size(), 1.0f);
    rig.run(processEqualiser, eq);
    // The high band alone takes a constant down to zero within four blocks.
    EXPECT_NEAR(rig.left.back(), 0.0f, 1e-6f);
}
