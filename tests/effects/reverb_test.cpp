/*
 * Tests the reverb against its plain description. Each side sums a bank of damped comb filters fed
 * from both inputs, passes the sum through all-pass filters, and mixes the two sides with wet,
 * width and dry gains. Block tests check the first echo's timing, dry-only output, identical sides
 * at zero width, and that an overlong block passes unchanged without disturbing the next one.
 * PlainReverb and CombStretchRun then compare every vector path with frame-by-frame forms, bit for
 * bit.
 */
#include "effects/reverb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "effect_rig.h"
#include "effects/reverb_combs.h"
#include "support/simd_paths.h"
#include "synth/kernel_table.h"

struct ReverbTest : ::testing::Test {
    EffectRig rig;
    Reverb* reverb = static_cast<Reverb*>(createReverb(effectTestRandom(), testReach()));
    void TearDown() override { destroyEffect(reverb); }
};

TEST_F(ReverbTest, ImpulseReturnsThroughTheFirstCombOfEachSide) {
    rig.setByte(REVERB_WET, 100);
    rig.setByte(REVERB_WIDTH, 100);
    rig.silence(3 * BLOCK_FRAMES);
    rig.left[0] = 1.0f;
    rig.run(processReverb, reverb);
    // The comb returns 0.015, four all-passes invert it four times, wet is 3.
    const float first = 0.015f * 3.0f;
    // Left stays silent until frame 1116 and right until frame 1139, 23 frames later: the first
    // echo of each side's first comb.
    for (uint32_t n = 0; n < 1116; ++n) ASSERT_EQ(rig.left[n], 0.0f) << n;
    EXPECT_FLOAT_EQ(rig.left[1116], first);
    for (uint32_t n = 0; n < 1139; ++n) ASSERT_EQ(rig.right[n], 0.0f) << n;
    EXPECT_FLOAT_EQ(rig.right[1139], first);
}

TEST_F(ReverbTest, NoWetLeavesTwiceTheInputWhileTheTailBuilds) {
    rig.setByte(REVERB_ROOM_SIZE, 80);
    rig.setByte(REVERB_WET, 0);
    rig.noise(6 * BLOCK_FRAMES, 4);
    std::vector<float> left = rig.left, right = rig.right;
    rig.run(processReverb, reverb);
    for (size_t n = 0; n < left.size(); ++n) {
        // Wet byte 0 leaves dry at 2 and no wet part, so the output is exactly twice the input
        // while the combs still run.
        ASSERT_EQ(rig.left[n], left[n] * 2.0f) << n;
        ASSERT_EQ(rig.right[n], right[n] * 2.0f) << n;
    }
    EXPECT_NE(reverb->combsLeft[0].filterStore, 0.0f);
}

TEST_F(ReverbTest, NoWidthGivesBothSidesTheSameReverberation) {
    rig.setByte(REVERB_ROOM_SIZE, 50);
    rig.setByte(REVERB_DAMPING, 50);
    rig.setByte(REVERB_WET, 100);
    rig.setByte(REVERB_WIDTH, 0);
    rig.noise(6 * BLOCK_FRAMES, 8);
    rig.run(processReverb, reverb);
    EXPECT_EQ(rig.left, rig.right);
}

TEST_F(ReverbTest, OverlongBlockPassesAndTheNextBlockContinues) {
    rig.setByte(REVERB_WET, 40);
    rig.setByte(REVERB_WIDTH, 70);
    rig.noise(REVERB_MAX_FRAMES + 1, 6);
    std::vector<float> left = rig.left, right = rig.right;
    // A block one frame over REVERB_MAX_FRAMES comes back from processReverb unchanged.
    rig.run(processReverb, reverb, REVERB_MAX_FRAMES + 1);
    EXPECT_EQ(rig.left, left);
    EXPECT_EQ(rig.right, right);

    // A fresh reverb given the same parameters and noise must produce the same next block, which
    // shows the overlong block left no trace in the state.
    Reverb* fresh = static_cast<Reverb*>(createReverb(effectTestRandom(), testReach()));
    EffectRig twin;
    std::memcpy(twin.instrument->params, rig.instrument->params, sizeof rig.instrument->params);
    rig.noise(BLOCK_FRAMES, 12);
    twin.noise(BLOCK_FRAMES, 12);
    rig.run(processReverb, reverb);
    twin.run(processReverb, fresh);
    EXPECT_EQ(rig.left, twin.left);
    EXPECT_EQ(rig.right, twin.right);
    destroyEffect(fresh);
}

// The reverb as plainly described: every filter once per frame, scalar.
struct PlainReverb {
    struct Comb {
        std::vector<float> ring;
        size_t index = 0;
        float store = 0.0f;
    };
    struct Allpass {
        std::vector<float> ring;
        size_t index = 0;
    };
    Comb combs[2][REVERB_COMBS];
    Allpass allpasses[2][REVERB_ALLPASSES];

    PlainReverb() {
        for (int side = 0; side < 2; ++side) {
            for (uint32_t i = 0; i < REVERB_COMBS; ++i)
                combs[side][i].ring.assign(REVERB_COMB_TUNING[i] + side * REVERB_STEREO_SPREAD,
                                           0.0f);
            for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i)
                allpasses[side][i].ring.assign(
                    REVERB_ALLPASS_TUNING[i] + side * REVERB_STEREO_SPREAD, 0.0f);
        }
    }
    void run(const float* params, std::vector<float>& left, std::vector<float>& right) {
        // Feedback runs from 0.7 at room byte 0 to 0.98 at 100; room byte 50 gives 0.84.
        float feedback = params[REVERB_ROOM_SIZE] * 0.28f + 0.7f;
        float damp1 = params[REVERB_DAMPING] * 0.4f, damp2 = 1.0f - damp1;
        float wet = params[REVERB_WET] * 3.0f, dry = (1.0f - params[REVERB_WET]) * 2.0f;
        // Width 1 gives wet1 = wet and wet2 = 0, so there is no crossing between sides. Width 0
        // gives both half of wet, so with wet at 1 and dry at 0 both sides come out alike.
        float wet1 = (params[REVERB_WIDTH] + 1.0f) * 0.5f * wet;
        float wet2 = (1.0f - params[REVERB_WIDTH]) * 0.5f * wet;
        for (size_t n = 0; n < left.size(); ++n) {
            // Both sides' combs take the same mono input: the channel sum scaled by 0.015.
            float input = (left[n] + right[n]) * 0.015f;
            float sum[2] = {0.0f, 0.0f};
            for (int side = 0; side < 2; ++side) {
                for (Comb& c : combs[side]) {
                    float out = c.ring[c.index];
                    c.store = c.store * damp1 + out * damp2;
                    // The store is a one-pole low-pass on what leaves the ring, and the ring takes
                    // it back times feedback plus the input, which gives the comb its damped
                    // recirculation.
                    c.ring[c.index] = c.store * feedback + input;
                    if (++c.index == c.ring.size()) c.index = 0;
                    sum[side] += out;
                }
                for (Allpass& a : allpasses[side]) {
                    float bufout = a.ring[a.index];
                    a.ring[a.index] = sum[side] + bufout * 0.5f;
                    // With an empty ring the all-pass output is the input negated; four of them in
                    // a row give back the input's sign.
                    sum[side] = bufout - sum[side];
                    if (++a.index == a.ring.size()) a.index = 0;
                }
            }
            // The input frame is kept before left is overwritten, because both outputs mix both
            // sums with their own dry input.
            float l = left[n], r = right[n];
            left[n] = sum[0] * wet1 + sum[1] * wet2 + l * dry;
            right[n] = sum[1] * wet1 + sum[0] * wet2 + r * dry;
        }
    }
};

// Every vector path (the combs share vectors) against the plain description.
TEST_F(ReverbTest, MatchesTheFrameByFrameReverbExactly) {
    // The selected path is restored at the end so that later tests run on it.
    const SimdPath saved = simdPath();
    std::vector<SimdPath> paths = vectorPathsThatRun();
    // The plain path comes first, so the scalar processReverb is held to the same model.
    paths.insert(paths.begin(), SIMD_PLAIN);
    for (SimdPath path : paths) {
        SCOPED_TRACE(simdPathName(path));
        forceSimdPath(path);
        PlainReverb plain;
        Reverb* fresh = static_cast<Reverb*>(createReverb(effectTestRandom(), testReach()));
        // Each row holds the room size, damping, wet and width bytes.
        const int settings[][4] = {{50, 30, 35, 100}, {100, 0, 80, 40}, {90, 255, 255, 255}};
        uint32_t seed = 1;
        for (const auto& s : settings) {
            rig.setByte(REVERB_ROOM_SIZE, s[0]);
            rig.setByte(REVERB_DAMPING, s[1]);
            rig.setByte(REVERB_WET, s[2]);
            rig.setByte(REVERB_WIDTH, s[3]);
            // Odd block lengths make every ring wrap somewhere inside a block,
            // and a vector step cross the end of a ring.
            for (uint32_t frames : {512u, 1000u, 37u, 1024u, 512u, 700u, 225u, 8u, 1023u, 248u}) {
                rig.noise(frames, seed++, 0.5f);
                std::vector<float> left = rig.left, right = rig.right;
                rig.run(processReverb, fresh, frames);
                plain.run(rig.instrument->params, left, right);
                // Equality is exact rather than within a tolerance, so every path must round just
                // as the frame-by-frame model does.
                ASSERT_EQ(rig.left, left);
                ASSERT_EQ(rig.right, right);
            }
        }
        destroyEffect(fresh);
    }
    forceSimdPath(saved);
}

// One comb stretch: sixteen rings of noise, every vector form against the
// frame-by-frame form, at lengths around the four- and eight-frame steps.
struct CombStretchRun {
    std::vector<float> rings[REVERB_COMB_LINES];
    std::vector<float> left, right, wetLeft, wetRight;
    float stores[REVERB_COMB_LINES];

    CombStretchRun(uint32_t frames, uint32_t seed) {
        Random random = {seed};
        auto noise = [&random]() { return random.nextUnit() * 2.0f - 1.0f; };
        for (auto& ring : rings) {
            ring.resize(frames + 1);  // one beyond the stretch, which must stay
            for (float& x : ring) x = noise();
        }
        for (auto* channel : {&left, &right}) {
            channel->resize(frames);
            for (float& x : *channel) x = noise();
        }
        // Wet outputs get one extra slot past the stretch, set to -7, so a kernel that writes
        // beyond the stretch changes it and fails the comparison.
        wetLeft.assign(frames + 1, -7.0f);
        wetRight.assign(frames + 1, -7.0f);
        for (float& s : stores) s = noise();
    }
    void run(void (*form)(const CombStretch&, const CombCoefficients&), uint32_t frames) {
        CombStretch c;
        for (uint32_t i = 0; i < REVERB_COMB_LINES; ++i) c.rings[i] = rings[i].data();
        c.left = left.data();
        c.right = right.data();
        c.wetLeft = wetLeft.data();
        c.wetRight = wetRight.data();
        c.frames = frames;
        c.stores = stores;
        form(c, {0.93f, 0.2f, 0.8f});
    }
};

TEST(ReverbCombs, EveryVectorFormMatchesTheFrameByFrameForm) {
    for (SimdPath path : vectorPathsThatRun()) {
        for (uint32_t frames : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 12u, 15u, 16u, 17u, 29u, 31u, 32u, 33u, 64u}) {
            SCOPED_TRACE(std::string(simdPathName(path)) + ", " + std::to_string(frames) + " frames");
            // Both runs start from the same seed, so their rings, inputs and stores begin alike.
            CombStretchRun plain(frames, frames + 1), vector(frames, frames + 1);
            plain.run(kernelsFor(SIMD_PLAIN).combStretch, frames);
            vector.run(kernelsFor(path).combStretch, frames);
            for (uint32_t i = 0; i < REVERB_COMB_LINES; ++i) {
                ASSERT_EQ(vector.rings[i], plain.rings[i]);
            }
            ASSERT_EQ(vector.wetLeft, plain.wetLeft);
            ASSERT_EQ(vector.wetRight, plain.wetRight);
            for (uint32_t i = 0; i < REVERB_COMB_LINES; ++i) {
                // Stores are compared by bits, so even a differing sign of zero fails.
                ASSERT_EQ(bitsOf(vector.stores[i]), bitsOf(plain.stores[i]));
            }
        }
    }
}
