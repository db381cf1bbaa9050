/*
 * Tests the flanger's triangle LFO and its block processing. stepLfo moves lfo by a step and turns
 * it at the limit and at zero, with falling holding the direction. processFlanger drives the LFO
 * from the rate and limit bytes, reads delayed samples from per-channel histories, subtracts
 * feedback and limits the output to unit range. Tests either call stepLfo directly or run blocks
 * through the rig and then read the flanger's fields.
 */
#include "effects/flanger.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effect_rig.h"

struct FlangerTest : ::testing::Test {
    EffectRig rig;
    Flanger* flanger = static_cast<Flanger*>(createFlanger(effectTestRandom(), testReach()));
    void TearDown() override { destroyEffect(flanger); }
};

TEST_F(FlangerTest, FastLfoAlternatesBetweenItsTurningValues) {
    // This step, for rate byte 61, is well past the 0.45 limit, so every call overshoots: a rising
    // one turns at 1.0 and a falling one at 0.01.
    const float step = float(BLOCK_FRAMES) * 0.1f * 0.61f;
    const float limit = 0.45f;
    for (int n = 0; n < 6; ++n) {
        flanger->stepLfo(step, limit);
        EXPECT_EQ(flanger->lfo, n % 2 == 0 ? 1.0f : 0.01f) << n;
        EXPECT_EQ(flanger->falling, n % 2 == 0 ? 1u : 0u) << n;
    }
    // A whole block takes the same steps: an even count ends rising at 0.01.
    Flanger* fresh = static_cast<Flanger*>(createFlanger(effectTestRandom(), testReach()));
    rig.setByte(FLANGER_LFO_RATE, 61);
    rig.setByte(FLANGER_LFO_LIMIT, 45);
    rig.noise(BLOCK_FRAMES, 5);
    rig.run(processFlanger, fresh);
    EXPECT_EQ(fresh->lfo, 0.01f);
    EXPECT_EQ(fresh->falling, 0u);
    EXPECT_EQ(fresh->lastRate, 0.01f);
    destroyEffect(fresh);
}

TEST_F(FlangerTest, SlowLfoTurnsAtTheLimitAndAtZero) {
    // Rising by 0.3: 0.3, 0.6 passes 0.5 and turns at 1.0, then falls 0.7,
    // 0.4, 0.1, passes zero and turns at 0.01.
    const float expected[] = {0.3f, 1.0f, 0.7f, 0.4f, 0.1f, 0.01f};
    for (float value : expected) {
        flanger->stepLfo(0.3f, 0.5f);
        EXPECT_NEAR(flanger->lfo, value, 1e-6f);
    }
    // After its turn at 0.01 the LFO is rising again.
    EXPECT_EQ(flanger->falling, 0u);
}

TEST_F(FlangerTest, FeedbackIsSubtractedAndTheOutputLimited) {
    rig.setByte(FLANGER_FEEDBACK, 100);
    rig.silence(1);
    // Depth 0: the delay is 4 samples, so the first frame reads slot 4092.
    flanger->historyLeft[FLANGER_HISTORY - 4] = -0.5f;
    flanger->historyRight[FLANGER_HISTORY - 4] = 0.5f;
    rig.left[0] = 0.9f;
    rig.right[0] = -0.4f;
    rig.run(processFlanger, flanger);
    // Feedback byte 100 gives a feedback of 1.0. Left is 0.9 minus -0.5, or 1.4, limited to 1.0;
    // right is -0.4 minus 0.5, or -0.9, which is inside the range.
    EXPECT_EQ(rig.left[0], 1.0f);
    EXPECT_EQ(rig.right[0], -0.9f);
    // The limited output, not the unlimited 1.4, goes back into history slot 0.
    EXPECT_EQ(flanger->historyLeft[0], 1.0f);
}

TEST_F(FlangerTest, ZeroFeedbackLimitsAndFlushesTheInput) {
    rig.setByte(FLANGER_DEPTH, 100);
    rig.setByte(FLANGER_LFO_RATE, 30);
    rig.setByte(FLANGER_LFO_LIMIT, 80);
    const float input[] = {0.5f, 2.0f, -3.0f, 1e-40f, -0.0f, -1.0f};
    const float expected[] = {0.5f, 1.0f, -1.0f, 0.0f, 0.0f, -1.0f};
    rig.left.assign(std::begin(input), std::end(input));
    rig.right = rig.left;
    rig.run(processFlanger, flanger);
    for (int n = 0; n < 6; ++n) {
        // Bits are compared so that the denormal 1e-40 and negative zero must both come out as
        // positive zero, not merely compare equal to it.
        EXPECT_EQ(bitsOf(rig.left[n]), bitsOf(expected[n])) << n;
        EXPECT_EQ(bitsOf(rig.right[n]), bitsOf(expected[n])) << n;
    }
}

TEST_F(FlangerTest, OutputNeverLeavesUnitRangeUnderFullFeedback) {
    rig.setByte(FLANGER_DEPTH, 255);
    rig.setByte(FLANGER_LFO_RATE, 20);
    rig.setByte(FLANGER_LFO_LIMIT, 90);
    rig.setByte(FLANGER_FEEDBACK, 255);
    rig.noise(40 * BLOCK_FRAMES, 11, 3.0f);
    rig.run(processFlanger, flanger);
    for (size_t n = 0; n < rig.left.size(); ++n) {
        ASSERT_LE(std::fabs(rig.left[n]), 1.0f) << n;
        ASSERT_LE(std::fabs(rig.right[n]), 1.0f) << n;
    }
}

TEST_F(FlangerTest, AtRestBothChannelsSweepAlike) {
    rig.setByte(FLANGER_LFO_RATE, 0);
    rig.setByte(FLANGER_LFO_LIMIT, 45);
    rig.setByte(FLANGER_DEPTH, 100);
    rig.setByte(FLANGER_FEEDBACK, 70);
    rig.noise(8 * BLOCK_FRAMES, 9, 0.5f);
    rig.right = rig.left;
    rig.run(processFlanger, flanger);
    // With rate 0 and equal inputs, no sample differs between the channels.
    EXPECT_EQ(rig.left, rig.right);
    // One re-base at the very first frame, with nothing counted yet.
    EXPECT_EQ(flanger->lastRate, 1.0f);
    EXPECT_EQ(flanger->phaseLeft, 0.0f);
    EXPECT_EQ(flanger->sweepCounter, int32_t(8 * BLOCK_FRAMES));
}

TEST_F(FlangerTest, AnEmptyBlockChangesNothing) {
    rig.setByte(FLANGER_LFO_RATE, 50);
    rig.setByte(FLANGER_DEPTH, 50);
    rig.noise(BLOCK_FRAMES, 2);
    rig.run(processFlanger, flanger);
    std::vector<uint8_t> before(sizeof(Flanger));
    std::memcpy(before.data(), flanger, sizeof(Flanger));
    processFlanger(flanger, testTables(), rig.instrument->params, {rig.left.data(), rig.right.data()}, 0);
    // A zero-frame call must leave every byte of the flanger as it was.
    EXPECT_EQ(std::memcmp(before.data(), flanger, sizeof(Flanger)), 0);
}
