/*
 * Tests DelayLine on a record that carries its own sample storage, and tests StereoDelay through
 * EffectRig. The cases cover how a length in milliseconds becomes samples, including clamping,
 * where the read and write indexes sit for fixed and variable rings, the feedback arithmetic of
 * each ring kind, the storing of tiny products as +0, and a check that every vector delay-run
 * kernel matches the plain kernel bit for bit.
 */
#include "effects/delay_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "effect_rig.h"
#include "effects/delay_line_runs.h"
#include "effects/stereo_delay.h"
#include "support/memory.h"
#include "support/simd_paths.h"
#include "synth/kernel_table.h"

// The record comes from allocateAligned, so it must go back through freeAligned and not delete.
struct FreeAligned {
    void operator()(void* block) const { freeAligned(block); }
};
using LinePtr = std::unique_ptr<DelayLine, FreeAligned>;

// A line at the full capacity, its samples after the record.
static LinePtr makeLine(bool fixed) {
    // One block holds the record followed by DELAY_LINE_CAPACITY floats; init is given the address
    // just past the record as its sample storage.
    LinePtr line(static_cast<DelayLine*>(allocateAligned(sizeof(DelayLine) + DELAY_LINE_CAPACITY * sizeof(float))));
    line->init(fixed, DELAY_LINE_CAPACITY, reinterpret_cast<float*>(line.get() + 1));
    return line;
}

struct LengthCase {
    float milliseconds;
    uint32_t length;
};

TEST(DelayLine, DelayLengthsAt44100) {
    // Lengths truncate: 1 ms is 44.1 samples, stored as 44. 4354 ms would be 192,011 and is held
    // at 192,000, as is any larger value. Zero gives the minimum of 1, and negative or NaN times
    // give the full 192,000.
    const LengthCase cases[] = {
        {1.0f, 44},        {10.0f, 441},       {190.0f, 8379},      {2550.0f, 112455},
        {4353.0f, 191967}, {4354.0f, 192000},  {100000.0f, 192000}, {0.0f, 1},
        {-1.0f, 192000},   {-2550.0f, 192000}, {NAN, 192000},
    };
    for (bool fixed : {false, true}) {
        LinePtr line = makeLine(fixed);
        for (const LengthCase& c : cases) {
            line->setDelay(44100, c.milliseconds);
            EXPECT_EQ(line->length, c.length) << c.milliseconds << " ms, fixed " << fixed;
            // Whatever the requested time, the read index stays inside the ring.
            EXPECT_LT(line->readIndex, DELAY_LINE_CAPACITY);
        }
    }
}

TEST(DelayLine, FixedRingReadTrailsWriteAndWraps) {
    LinePtr line = makeLine(true);
    line->writeIndex = 100;
    line->setDelay(44100, 10.0f);
    // Write at 100 with a 441-sample delay: 100 − 441 wraps by adding the capacity. Setting the
    // delay moves only the read index.
    EXPECT_EQ(line->readIndex, 100u + DELAY_LINE_CAPACITY - 441u);
    EXPECT_EQ(line->writeIndex, 100u);
    line->writeIndex = 1000;
    line->setDelay(44100, 10.0f);
    // No wrap is needed here: 1000 − 441 = 559.
    EXPECT_EQ(line->readIndex, 559u);
}

TEST(DelayLine, FixedRingAddsOneDelayedCopy) {
    LinePtr line = makeLine(true);
    line->setDelay(44100, 1.0f);  // 44 samples
    std::vector<float> x(200, 0.0f);
    x[0] = 1.0f;
    x[10] = -0.5f;
    line->process(x.data(), 0.5f, 200);
    for (uint32_t n = 0; n < 200; ++n) {
        // Frame 44 gets 0.5·1 and frame 54 gets 0.5·−0.5. Frame 88 stays 0, so a fixed ring adds
        // one delayed copy and does not send its output back round.
        float expected = n == 0 ? 1.0f : n == 10 ? -0.5f : n == 44 ? 0.5f : n == 54 ? -0.25f : 0.0f;
        EXPECT_EQ(x[n], expected) << n;
    }
}

TEST(DelayLine, FixedRingAtFullCapacityDoublesByTheFeedback) {
    LinePtr line = makeLine(true);
    // A negative time gives the full capacity, where the read index lands on the write index. Each
    // frame therefore gets its own input times 0.5 added, for example 1 + 0.5 = 1.5.
    line->setDelay(44100, -1.0f);
    float x[3] = {1.0f, -0.5f, 0.25f};
    line->process(x, 0.5f, 3);
    EXPECT_EQ(x[0], 1.5f);
    EXPECT_EQ(x[1], -0.75f);
    EXPECT_EQ(x[2], 0.375f);
}

TEST(DelayLine, VariableRingOfOneIsAOnePoleRecursion) {
    LinePtr line = makeLine(false);
    line->setDelay(44100, 0.0f);
    ASSERT_EQ(line->length, 1u);
    const float input[6] = {1.0f, 0.0f, 0.0f, 0.5f, -2.0f, 0.0f};
    float x[6];
    std::memcpy(x, input, sizeof x);
    const float fb = 0.75f;
    line->process(x, fb, 6);
    float s = 0.0f;
    for (int n = 0; n < 6; ++n) {
        // With length 1 the value read is the one just written, so the loop models the ring as s =
        // fb·(s + input). For input 1, s is 0.75 and the output is 1.75; for the next input 0, s
        // is 0.5625 and so is the output.
        s = fb * (s + input[n]);
        EXPECT_EQ(x[n], input[n] + s) << n;
    }
}

TEST(DelayLine, ShorteningBelowTheIndexMovesBothToTheEnd) {
    LinePtr line = makeLine(false);
    line->setDelay(44100, 10.0f);
    std::vector<float> x(300, 0.0f);
    line->process(x.data(), 0.5f, 300);
    ASSERT_EQ(line->writeIndex, 300u);
    // Both indexes are past the new length of 4, so both move to its last slot, 3. Six more frames
    // then take them from 3 to 9 mod 4, which is 1.
    line->setDelay(44100, 0.1f);  // 4 samples
    EXPECT_EQ(line->writeIndex, 3u);
    EXPECT_EQ(line->readIndex, 3u);
    line->process(x.data(), 0.5f, 6);
    EXPECT_EQ(line->writeIndex, 1u);
    EXPECT_EQ(line->readIndex, 1u);
}

TEST(DelayLine, TinyAndNegativeZeroValuesAreStoredAsPositiveZero) {
    LinePtr line = makeLine(true);
    line->setDelay(44100, 1.0f);
    float x[3] = {1e-10f, -0.0f, -1e-20f};
    // 1e-40 is below the smallest normal float, and −1e-50 underflows to −0. Both are stored, like
    // −0 itself, with all bits zero.
    line->process(x, 1e-30f, 3);  // products 1e-40, -0, -1e-50
    for (int n = 0; n < 3; ++n) EXPECT_EQ(bitsOf(line->samples()[n]), 0u) << n;
    float y[1] = {1e-20f};
    line->process(y, 1e-17f, 1);  // 1e-37 is normal and stays
    // Three frames were written, so this sample goes to slot 3.
    EXPECT_EQ(line->samples()[3], 1e-20f * 1e-17f);
}

TEST(StereoDelay, ImpulseEchoesAtTheLeftTime) {
    EffectRig rig;
    rig.setByte(DELAY_TIME_LEFT, 19);
    rig.setByte(DELAY_TIME_RIGHT, 20);
    rig.setByte(DELAY_FEEDBACK, 50);
    rig.silence(33 * BLOCK_FRAMES);
    rig.left[0] = 1.0f;
    void* delay = createStereoDelay(effectTestRandom(), testReach());
    ASSERT_NE(delay, nullptr);
    rig.run(processStereoDelay, delay);
    for (size_t n = 0; n < rig.left.size(); ++n) {
        // Byte 19 is 190 ms, which is 8379 samples. The only nonzero left samples are frame 0 and
        // the echoes at 8379 and 16758, and each echo is half the one before it.
        float expected = n == 0 ? 1.5f : n == 8379 ? 0.25f : n == 16758 ? 0.125f : 0.0f;
        ASSERT_EQ(rig.left[n], expected) << n;
        ASSERT_EQ(rig.right[n], 0.0f) << n;
    }
    destroyEffect(delay);
}

// One run of each vector path against the plain path's frame by frame,
// with the read position on, just behind, and just ahead of the write
// position (where a vector's frames read what it writes), both ring kinds,
// and zeros and denormals that the ring must flush.
TEST(DelayLine, EveryVectorFormOfARunMatchesFrameByFrame) {
    // With the write run at 40, WRITE + gap runs from 7 to 57. Every 37-frame run, read or write,
    // therefore stays inside the 96-slot ring.
    const uint32_t RING = 96, WRITE = 40, FRAMES = 37;
    auto fill = [](std::vector<float>& v, uint32_t seed) {
        Random random = {seed};
        for (float& x : v) x = random.nextUnit() * 2.0f - 1.0f;
        // Fixed slots hold −0 and denormals in both ring and channel, so each kernel must flush
        // them the way the plain path does.
        v[3] = -0.0f;
        v[5] = 1e-40f;
        v[8] = -1e-39f;
    };
    for (SimdPath path : vectorPathsThatRun()) {
        for (bool recirculates : {false, true}) {
            for (int32_t gap : {-33, -17, -16, -15, -9, -8, -7, -4, -3, -1, 0, 1, 3, 4, 5, 8, 9, 12, 15, 16, 17}) {
                SCOPED_TRACE(std::string(simdPathName(path)) + (recirculates ? " variable" : " fixed") +
                             ", read " + std::to_string(gap) + " from write");
                std::vector<float> ringPlain(RING), channelPlain(FRAMES);
                fill(ringPlain, 3);
                fill(channelPlain, 4);
                // The vector kernel starts from copies of exactly what the plain kernel gets.
                std::vector<float> ringVector = ringPlain, channelVector = channelPlain;
                auto runOn = [&](std::vector<float>& ring, std::vector<float>& channel,
                                 void (*run)(const DelayRun&)) {
                    DelayRun r;
                    r.written = ring.data() + WRITE;
                    r.delayed = ring.data() + WRITE + gap;
                    r.channel = channel.data();
                    r.frames = FRAMES;
                    r.feedback = 0.75f;
                    r.recirculates = recirculates;
                    // Set only when the read pointer is after the write pointer. A gap of 0 counts
                    // as not ahead.
                    r.readsAhead = gap > 0;
                    run(r);
                };
                runOn(ringPlain, channelPlain, kernelsFor(SIMD_PLAIN).delayRun);
                runOn(ringVector, channelVector, kernelsFor(path).delayRun);
                for (uint32_t i = 0; i < RING; ++i) {
                    // Bits are compared, not values, so a −0 in place of +0, or an unflushed
                    // denormal, fails the test.
                    ASSERT_EQ(bitsOf(ringVector[i]), bitsOf(ringPlain[i])) << i;
                }
                for (uint32_t i = 0; i < FRAMES; ++i) {
                    ASSERT_EQ(bitsOf(channelVector[i]), bitsOf(channelPlain[i])) << i;
                }
            }
        }
    }
}
