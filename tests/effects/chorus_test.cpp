/*
 * Drives the chorus through EffectRig in blocks and then reads its state directly: each line's
 * length and the per-line phases that creation draws from the fixture's generator. One test checks
 * where an impulse repeats at depth 0. One checks that feedback byte 0 leaves noise bit for bit
 * unchanged. One checks that two creations take consecutive draws, that one block moves each phase
 * by a fixed step, and that rate 0 leaves the phases where they were.
 */
#include "effects/chorus.h"

#include <gtest/gtest.h>

#include "effect_rig.h"

// Chorus creation draws from the generator it is given.
struct ChorusTest : ::testing::Test {
    // A fresh fixture, and so a fresh seed, is made for each test; the phase test sets its own
    // state before creating anything.
    Random random = {1};
};

TEST_F(ChorusTest, ImpulseAtDepthZeroRepeatsEveryMillisecond) {
    EffectRig rig;
    rig.setByte(CHORUS_RATE, 40);
    rig.setByte(CHORUS_DEPTH, 0);
    rig.setByte(CHORUS_FEEDBACK, 100);
    rig.silence(2 * BLOCK_FRAMES);
    rig.left[0] = 1.0f;
    auto* chorus = static_cast<Chorus*>(createChorus(random, testReach()));
    ASSERT_NE(chorus, nullptr);
    rig.run(processChorus, chorus);
    // At depth 0 every line holds 44 samples, which is 1 ms at 44,100 Hz.
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) EXPECT_EQ(chorus->lines[i].length, 44u);
    for (size_t n = 0; n < rig.left.size(); ++n) {
        // The impulse reappears only at frames 44, 88 and 132. Nothing follows the third repeat,
        // and the right channel, fed silence, stays exactly 0.
        float expected = n == 0     ? 1.0f
                         : n == 44  ? 2.1f
                         : n == 88  ? 1.47f
                         : n == 132 ? 0.343f
                                    : 0.0f;
        EXPECT_NEAR(rig.left[n], expected, 1e-6f) << n;
        EXPECT_EQ(rig.right[n], 0.0f) << n;
    }
    destroyEffect(chorus);
}

TEST_F(ChorusTest, ZeroGainLeavesTheSignalExactly) {
    EffectRig rig;
    rig.setByte(CHORUS_RATE, 80);
    rig.setByte(CHORUS_DEPTH, 100);
    rig.setByte(CHORUS_FEEDBACK, 0);
    // Four blocks of noise, so the no-change result holds across block boundaries and not just for
    // the first block.
    rig.noise(4 * BLOCK_FRAMES, 7);
    std::vector<float> left = rig.left, right = rig.right;
    void* chorus = createChorus(random, testReach());
    rig.run(processChorus, chorus);
    EXPECT_EQ(rig.left, left);
    EXPECT_EQ(rig.right, right);
    destroyEffect(chorus);
}

TEST_F(ChorusTest, PhasesComeFromConsecutiveDrawsAndAdvanceByRateSquared) {
    random.state = 12345;
    Random expected = {12345};
    auto* first = static_cast<Chorus*>(createChorus(random, testReach()));
    auto* second = static_cast<Chorus*>(createChorus(random, testReach()));
    float startPhases[CHORUS_LINES];
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) {
        startPhases[i] = first->phases[i];
        // The first instance takes one draw per line, in line order; the loop below shows the
        // second instance takes the draws that come next.
        EXPECT_EQ(first->phases[i], expected.nextUnit());
        EXPECT_TRUE(first->lines[i].fixedRing);
    }
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) EXPECT_EQ(second->phases[i], expected.nextUnit());

    EffectRig rig;
    rig.setByte(CHORUS_RATE, 100);
    rig.setByte(CHORUS_DEPTH, 255);
    rig.setByte(CHORUS_FEEDBACK, 50);
    rig.noise(BLOCK_FRAMES, 3);
    rig.run(processChorus, first);
    // Rate byte 100 is 1.0, and 1.0 squared is 1.0. One block moves every phase by this same step,
    // and the check is exact equality.
    float step = 1.0f * 1.0f / 44100.0f * 512.0f * 50.0f;
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) {
        EXPECT_EQ(first->phases[i], startPhases[i] + step);
        // The deepest sweep is held at 10 ms; below sin = -0.5 it is held at 1 ms.
        EXPECT_GE(first->lines[i].length, 44u);
        EXPECT_LE(first->lines[i].length, 441u);
    }
    // Rate 0: the phases stay where creation put them.
    rig.setByte(CHORUS_RATE, 0);
    // The second instance has never been processed, so its phases are still the ones it drew at
    // creation; two blocks at rate 0 must leave them unchanged.
    Chorus* still = second;
    float before[CHORUS_LINES];
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) before[i] = still->phases[i];
    rig.run(processChorus, still);
    rig.run(processChorus, still);
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) EXPECT_EQ(still->phases[i], before[i]);
    destroyEffect(first);
    destroyEffect(second);
}
