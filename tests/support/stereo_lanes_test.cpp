// The stereo stages' four lanes: the plain form behaves as documented where it is
// easy to get wrong (NaN in min/max, pairs that must not touch their
// neighbours), and the vector form gives the same bits for every operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/four_scalar_lanes.h"
#include "support/kernel_lanes.h"
#include "support/sse_lanes.h"

namespace {

// The bits are copied with memcpy so the test can tell -0 from +0 and compare NaNs exactly.
uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

const float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Runs the same checks on any lane type, so the plain form and the vector form are held to the
// same expectations.
template <typename Lanes>
void checkDocumentedBehaviour() {
    // Unordered lanes give the second operand: clamping NaN gives +1.
    Lanes clipped =
        lanesMax(lanesMin(Lanes::pair(NAN_VALUE, 3.0f), Lanes::splat(1.0f)), Lanes::splat(-1.0f));
    // Lane 0: min(NaN, 1) gives 1, the second operand, and max(1, -1) keeps 1. Lane 1: min(3, 1)
    // gives 1.
    EXPECT_EQ(clipped.lane0(), 1.0f);
    EXPECT_EQ(clipped.lane1(), 1.0f);
    // With NaN as the second operand, min returns the NaN.
    EXPECT_TRUE(std::isnan(lanesMin(Lanes::splat(1.0f), Lanes::splat(NAN_VALUE)).lane2()));

    EXPECT_TRUE(anyGreater(Lanes::set(0.0f, 0.0f, 0.0f, 2.0f), Lanes::splat(1.0f)));
    // Neither NaN nor an equal lane counts as greater, so no lane here is true.
    EXPECT_FALSE(anyGreater(Lanes::set(1.0f, NAN_VALUE, -INF, 0.5f), Lanes::splat(1.0f)));
    // Lanes where the first operand is greater take the third operand, and the others become +0.
    // 2>1 picks 5, while 1, NaN and INF give 0, 0 and -0.
    Lanes picked = whereGreater(Lanes::set(2.0f, 1.0f, NAN_VALUE, INF), Lanes::splat(1.0f),
                                Lanes::set(5.0f, 6.0f, 7.0f, -0.0f));
    const float expectedPicked[4] = {5.0f, 0.0f, 0.0f, -0.0f};
    float pickedLanes[4] = {picked.lane0(), picked.lane1(), picked.lane2(), picked.lane3()};
    // Comparing bits makes sure the -0 picked in lane 3 is not taken for +0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bitsOf(pickedLanes[i]), bitsOf(expectedPicked[i])) << i;

    int32_t first, second;
    // Rounding goes to the nearest even integer: 2.5 gives 2 and -0.5 gives 0.
    Lanes::roundPairToInt(Lanes::pair(2.5f, -0.5f), &first, &second);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    // NaN and values out of the int32 range both give INT32_MIN.
    Lanes::roundPairToInt(Lanes::pair(NAN_VALUE, 3.0e9f), &first, &second);
    EXPECT_EQ(first, INT32_MIN);
    EXPECT_EQ(second, INT32_MIN);

    // The 9s around the target show whether storePair writes more than two floats.
    alignas(16) float row[6] = {9.0f, 1.0f, 2.0f, 9.0f, 9.0f, 9.0f};
    Lanes swapped = Lanes::loadPair(&row[1]).swappedPair();
    Lanes::storePair(&row[3], swapped);
    const float expected[6] = {9.0f, 1.0f, 2.0f, 2.0f, 1.0f, 9.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row[i], expected[i]) << i;
    // The two lanes above the swapped pair hold zero.
    EXPECT_EQ(swapped.lane2(), 0.0f);
    EXPECT_EQ(swapped.lane3(), 0.0f);
}

TEST(StereoLanes, PlainFormBehavesAsDocumented) { checkDocumentedBehaviour<FourScalarLanes>(); }

#if defined(__SSE2__)
// The vector form is built and checked only where SSE2 is enabled.
TEST(StereoLanes, VectorFormBehavesAsDocumented) { checkDocumentedBehaviour<SseLanes>(); }

template <typename Lanes>
void lanesOf(Lanes x, float* out) {
    out[0] = x.lane0();
    out[1] = x.lane1();
    out[2] = x.lane2();
    out[3] = x.lane3();
}

// Every operation on both forms, over lanes holding signed zeros,
// infinities, NaN, subnormals and values whose sums and products round.
TEST(StereoLanes, VectorAndPlainFormsGiveTheSameBits) {
    // 16777217 cannot be stored exactly as a float and becomes 16777216. 1e-40 is subnormal. ±3e38
    // overflows when summed or multiplied.
    const float values[] = {0.0f,        -0.0f,    1.0f, -1.0f, 0.1f,      3.0e38f,
                            -3.0e38f,    1.0e-40f, INF,  -INF,  NAN_VALUE, 0.3333f,
                            16777217.0f, -2.5f,    0.5f, 1.5f};
    const int count = int(sizeof(values) / sizeof(values[0]));
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            alignas(16) float a[4], b[4];
            for (int k = 0; k < 4; ++k) {
                // With 16 values, a takes four in a row and b takes every third, so lane pairings
                // differ between a and b across all 256 (i, j) pairs.
                a[k] = values[(i + k) % count];
                b[k] = values[(j + 3 * k) % count];
            }
            const FourScalarLanes pa = FourScalarLanes::load(a), pb = FourScalarLanes::load(b);
            const SseLanes sa = SseLanes::load(a), sb = SseLanes::load(b);
            // The plain and vector arrays must list the same operations in the same order, because
            // they are compared by index.
            const FourScalarLanes plain[] = {pa + pb,
                                             pa - pb,
                                             pa * pb,
                                             lanesMin(pa, pb),
                                             lanesMax(pa, pb),
                                             whereGreater(pa, pb, pa * pb),
                                             pa.swappedPair(),
                                             pa.swappedPairs(),
                                             FourScalarLanes::splat(a[1]),
                                             FourScalarLanes::set(b[3], b[2], b[1], b[0]),
                                             FourScalarLanes::pair(a[2], b[2]),
                                             FourScalarLanes::loadPair(&b[1]),
                                             FourScalarLanes::pairTwice(b[0], a[3]),
                                             pa.upperPair()};
            const SseLanes vector[] = {sa + sb,
                                       sa - sb,
                                       sa * sb,
                                       lanesMin(sa, sb),
                                       lanesMax(sa, sb),
                                       whereGreater(sa, sb, sa * sb),
                                       sa.swappedPair(),
                                       sa.swappedPairs(),
                                       SseLanes::splat(a[1]),
                                       SseLanes::set(b[3], b[2], b[1], b[0]),
                                       SseLanes::pair(a[2], b[2]),
                                       SseLanes::loadPair(&b[1]),
                                       SseLanes::pairTwice(b[0], a[3]),
                                       sa.upperPair()};
            for (int op = 0; op < int(sizeof(plain) / sizeof(plain[0])); ++op) {
                float p[4], v[4];
                lanesOf(plain[op], p);
                lanesOf(vector[op], v);
                for (int k = 0; k < 4; ++k) {
                    // Every bit must match, including NaN payloads and zero signs. ASSERT stops at
                    // the first mismatch so the report names the op, the lane and the inputs.
                    ASSERT_EQ(bitsOf(p[k]), bitsOf(v[k]))
                        << "op " << op << ", lane " << k << ", values " << i << " " << j;
                }
            }
            ASSERT_EQ(anyGreater(pa, pb), anyGreater(sa, sb)) << i << " " << j;
            int32_t plainRounded[2], vectorRounded[2];
            FourScalarLanes::roundPairToInt(pa, &plainRounded[0], &plainRounded[1]);
            SseLanes::roundPairToInt(sa, &vectorRounded[0], &vectorRounded[1]);
            ASSERT_EQ(plainRounded[0], vectorRounded[0]) << i;
            ASSERT_EQ(plainRounded[1], vectorRounded[1]) << i;
            // These buffers are aligned to 16, like every buffer handed to load in this test.
            alignas(16) float storedPlain[4], storedVector[4];
            FourScalarLanes::store(storedPlain, pa * pb);
            SseLanes::store(storedVector, sa * sb);
            ASSERT_EQ(std::memcmp(storedPlain, storedVector, sizeof(storedPlain)), 0);
        }
    }
}
#endif

}  // namespace
