/*
 * Sends single frames through fresh distortion instances and compares the result bit for bit with
 * expected curve entries. Each frame's right channel carries the negated input, which checks that
 * the curve is odd. Further tests cover NaN inputs and confirm that the curve is rebuilt only when
 * the amount byte changes.
 */
#include "effects/distortion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effect_rig.h"
#include "support/maths.h"

struct ShapeCase {
    int amountByte;
    float input;
    float expected;  // compared bit for bit, so the sign of zero counts
};

// Each call builds its own instance. The one exception to right = −left is zero input: there the
// right channel gets −0 and must come out as +0.
static float shape(int amountByte, float input) {
    EffectRig rig;
    rig.setByte(DISTORTION_AMOUNT, amountByte);
    rig.silence(1);
    rig.left[0] = input;
    rig.right[0] = -input;
    void* distortion = createDistortion(effectTestRandom(), testReach());
    rig.run(processDistortion, distortion);
    destroyEffect(distortion);
    EXPECT_EQ(bitsOf(rig.right[0]), bitsOf(input == 0.0f ? 0.0f : -rig.left[0])) << input;
    return rig.left[0];
}

TEST(Distortion, ShapesThroughTheCurveTable) {
    // The largest entry. Inputs at or beyond ±1, including infinities, clamp to it, and −1 gives
    // its negative.
    const float fullScale = 32767.0f / 32768.0f;
    const ShapeCase cases[] = {
        {0, 0.5f, 0.5f},  // 16383.5 is a tie: the even index 16384
        {0, -1.0f, -fullScale},
        {0, 7.0f, fullScale},
        {0, INFINITY, fullScale},
        {0, -INFINITY, -fullScale},
        {0, 0.25f, 8192.0f / 32768.0f},  // 8191.75 rounds up
        {100, 0.00001f, 0.0f},           // the gate: index 0
        {100, -0.0001f, -1.0f},
        {100, 0.3f, 1.0f},
        {150, 0.0001f, Math::pow(3.0f / 32768.0f, -0.5f)},
        {50, 1.0f / 32767.0f, Math::pow(1.0f / 32768.0f, 0.5f)},
        {0, -0.0f, 0.0f},
        {0, 1e-40f, 0.0f},
        {0, -1e-40f, -0.0f},
        {200, 1e-40f, 0.0f},
    };
    for (const ShapeCase& c : cases) {
        float out = shape(c.amountByte, c.input);
        EXPECT_EQ(bitsOf(out), bitsOf(c.expected))
            << "byte " << c.amountByte << " input " << c.input << " gave " << out;
    }
    // Checks the magnitude of that byte-150 entry: (3/32768)^−0.5 is about 104.5.
    EXPECT_NEAR(shape(150, 0.0001f), 104.5f, 0.05f);
}

TEST(Distortion, NanReadsTheFirstEntry) {
    EXPECT_EQ(shape(0, NAN), 0.0f);
    EXPECT_EQ(shape(150, -NAN), 0.0f);
}

TEST(Distortion, RebuildsTheCurveOnlyWhenTheAmountChanges) {
    EffectRig rig;
    rig.setByte(DISTORTION_AMOUNT, 0);
    auto* distortion = static_cast<Distortion*>(createDistortion(effectTestRandom(), testReach()));
    rig.silence(1);
    rig.run(processDistortion, distortion);
    // Input 0.5 reads entry 16384, as in the first shape case.
    distortion->curve[16384] = 42.0f;  // a mark the next rebuild would erase
    rig.left[0] = 0.5f;
    rig.run(processDistortion, distortion);
    // The amount is unchanged, so no rebuild happens and the planted mark comes back as output.
    EXPECT_EQ(rig.left[0], 42.0f);
    rig.setByte(DISTORTION_AMOUNT, 50);
    rig.left[0] = 0.5f;
    rig.run(processDistortion, distortion);
    // Byte 50 rebuilds the curve with exponent 0.5, which erases the mark; entry 16384 is now
    // 0.5^0.5.
    EXPECT_EQ(distortion->curveExponent, 0.5f);
    EXPECT_EQ(rig.left[0], Math::pow(0.5f, 0.5f));
    destroyEffect(distortion);
}
