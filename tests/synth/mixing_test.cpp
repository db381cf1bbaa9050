/*
 * Tests the mixing kernels: the curve from a parameter value to a gain, the conversion of a float
 * stereo block to interleaved 16-bit PCM with rounding and clamping, adding one block into another
 * at a gain, and the mean absolute level of each channel, plus the parameter name table. Each
 * vector path from kernelsFor is checked against the plain or frame-by-frame form on blocks built
 * so that a misplaced frame, side or rounding shows. Block holds the two channel arrays that the
 * kernels reach through a StereoBuffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/simd_paths.h"
#include "synth/kernel_table.h"
#include "synth/constants.h"
#include "synth/mixing.h"
#include "synth/param_id.h"

// Reads a float's bit pattern through memcpy, so signed zeros, denormals and NaNs can be tested
// exactly rather than by value.
static uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

TEST(Mixing, GainCurve) {
    const struct {
        float v, gain;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.36f, 0.5184f}, {0.5f, 1.0f},
                 {0.75f, 6.0f}, {1.0f, 11.0f}, {2.55f, 42.0f}};
    // The cases fit 4·v·v up to 0.5, where the gain reaches 1, and 20·v − 9 above it: 0.75 gives
    // 6, 1.0 gives 11 and 2.55 gives 42.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(gainFromParam(c.v), c.gain) << c.v;
}

struct Block {
    float left[BLOCK_FRAMES];
    float right[BLOCK_FRAMES];
    // The buffer points into this Block's own arrays, so it is usable only while the Block lives.
    StereoBuffer buffer() { return {left, right}; }
    void fill(float l, float r) {
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            left[i] = l;
            right[i] = r;
        }
    }
};

TEST(Mixing, PcmRoundsToEvenAndClamps) {
    // The right channel carries the negated sample.
    const struct {
        float sample;
        int16_t left, right;
    } cases[] = {{0.00025f, 0, 0},          {0.00075f, 2, -2},   {16.5f, 32767, -32768},
                 {-16.5f, -32768, 32767},   {NAN, -32768, -32768}, {0.00125f, 2, -2},
                 {INFINITY, 32767, -32768}};
    Block block;
    int16_t pcm[2 * BLOCK_FRAMES];
    for (const auto& c : cases) {
        block.fill(c.sample, -c.sample);
        // At scale 2000, 0.00025 becomes 0.5 and rounds to 0, while 0.00075 and 0.00125 become 1.5
        // and 2.5 and both round to 2. 16.5 becomes 33000 and clamps to 32767, its negation to
        // -32768, and NaN gives -32768 on both sides.
        convertToPcm16(block.buffer(), pcm, 2000.0f);
        EXPECT_EQ(pcm[0], c.left) << c.sample;
        EXPECT_EQ(pcm[1], c.right) << c.sample;
        // The output interleaves left then right, so this index is the last frame's left sample.
        EXPECT_EQ(pcm[2 * BLOCK_FRAMES - 2], c.left) << c.sample;
    }
}

// Every frame different (halfway values, both clamps, NaN, signed zeros),
// so a frame or a side out of place shows: every path's form against the
// frame-by-frame one.
TEST(Mixing, PcmVectorFormMatchesFrameByFrame) {
    Block block;
    const float odd[] = {NAN, -NAN, INFINITY, -INFINITY, -0.0f, 0.0f, 1e-40f, 16.4f, -16.4f};
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        block.left[i] = (float(i) - 256.0f) * 0.00025f;  // many land halfway at scale 2000
        // Every fifth right frame takes the next of the nine odd values, so each odd value turns
        // up at several positions in the block.
        block.right[i] = i % 5 == 0 ? odd[(i / 5) % 9] : float(i) * -0.0007f;
    }
    int16_t vector[2 * BLOCK_FRAMES], plain[2 * BLOCK_FRAMES];
    // The frame-by-frame result is taken once, and every vector path must match it at each
    // interleaved index.
    convertToPcm16Plain(block.buffer(), plain, 2000.0f);
    for (SimdPath path : vectorPathsThatRun()) {
        kernelsFor(path).pcm16(block.buffer(), vector, 2000.0f);
        for (uint32_t i = 0; i < 2 * BLOCK_FRAMES; ++i) ASSERT_EQ(vector[i], plain[i]) << simdPathName(path) << i;
    }
}

TEST(Mixing, MixAddMatchesScalarProducts) {
    Block dst, src;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        src.left[i] = float(i) * 0.013f - 3.0f;
        src.right[i] = 1.0f / float(i + 1);
        dst.left[i] = 0.25f;
        dst.right[i] = -0.5f;
    }
    // This mixAdd takes a parameter value rather than a gain: 0.75 goes through the curve to x6,
    // as the expected sums show.
    mixAdd(dst.buffer(), src.buffer(), BLOCK_FRAMES, 0.75f);
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        ASSERT_EQ(dst.left[i], 0.25f + src.left[i] * 6.0f);
        ASSERT_EQ(dst.right[i], -0.5f + src.right[i] * 6.0f);
    }
    mixAdd(dst.buffer(), src.buffer(), 0, 1.0f);  // zero frames: nothing
    EXPECT_EQ(dst.left[0], 0.25f + src.left[0] * 6.0f);
    Block unity;
    unity.fill(0.0f, 0.0f);
    // A parameter of 0.5 maps to gain 1, so mixed onto zeros the source comes out unchanged.
    mixAdd(unity.buffer(), src.buffer(), BLOCK_FRAMES, 0.5f);
    EXPECT_EQ(unity.left[7], src.left[7]);
}

TEST(Mixing, MeanAbsLevelPerChannel) {
    Block block;
    block.fill(-0.5f, 0.25f);
    float left = 0, right = 0;
    meanAbsLevel(block.buffer(), &left, &right);
    EXPECT_EQ(left, 0.5f);
    EXPECT_EQ(right, 0.25f);
}

// Blocks that start silent (the sums skip what is zero) against the sums
// taken over every sample: where the sound starts, on which side, with
// negative zeros before it, and a NaN or a denormal as the first sound.
TEST(Mixing, MeanAbsLevelOfBlocksThatStartSilent) {
    const struct {
        uint32_t start;
        float sample;
        bool right;
    } cases[] = {{0, 0.3f, false}, {511, 0.3f, false}, {16, -2.0f, true}, {17, 0.1f, false},
                 {31, 1e-40f, true}, {500, NAN, false}, {BLOCK_FRAMES, 0.0f, false}};
    for (const auto& c : cases) {
        Block block;
        // Left starts as negative zero and right as positive zero, so the sign of a silent frame
        // must not count as sound.
        block.fill(-0.0f, 0.0f);
        float* sounding = c.right ? block.right : block.left;
        float* other = c.right ? block.left : block.right;
        for (uint32_t i = c.start; i < BLOCK_FRAMES; ++i) {
            sounding[i] = c.sample * float(i % 7 + 1);
            if (i >= c.start + 40) other[i] = float(i % 3) * 0.25f;  // the other side later
        }
        float sumL = 0.0f, sumR = 0.0f;
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            sumL += std::fabs(block.left[i]);
            sumR += std::fabs(block.right[i]);
        }
        // Starting at -1 shows a level that was never written, as in the case where the whole
        // block stays silent.
        float left = -1.0f, right = -1.0f;
        meanAbsLevel(block.buffer(), &left, &right);
        uint32_t bits[4];
        // The reference adds every sample in order and the bits are compared, so meanAbsLevel must
        // produce the identical float, NaN included.
        const float got[2] = {left, right}, want[2] = {sumL / 512.0f, sumR / 512.0f};
        std::memcpy(bits, got, sizeof got);
        std::memcpy(bits + 2, want, sizeof want);
        EXPECT_EQ(bits[0], bits[2]) << "left, sound from " << c.start;
        EXPECT_EQ(bits[1], bits[3]) << "right, sound from " << c.start;
        // Every path's search starts the sums at the run of 16 holding the
        // first sound (a denormal is none where an earlier test left
        // flush-to-zero on).
        uint32_t firstSound = 0;
        // The mask drops the sign bit, so negative zero counts as silent while a denormal counts
        // as sound; with sound from frame 17, firstSound is 17.
        while (firstSound < BLOCK_FRAMES && (bitsOf(block.left[firstSound]) & 0x7FFFFFFFu) == 0 &&
               (bitsOf(block.right[firstSound]) & 0x7FFFFFFFu) == 0) {
            firstSound += 1;
        }
        std::vector<SimdPath> paths = vectorPathsThatRun();
        paths.insert(paths.begin(), SIMD_PLAIN);
        for (SimdPath path : paths) {
            const uint32_t loudLeft = kernelsFor(path).firstLoudRun(block.left);
            const uint32_t loudRight = kernelsFor(path).firstLoudRun(block.right);
            // The earlier side decides: sound from frame 17 gives 17 / 16 * 16 = 16, and a wholly
            // silent block gives BLOCK_FRAMES.
            EXPECT_EQ(std::min(loudLeft, loudRight), firstSound / 16 * 16)
                << simdPathName(path) << ", sound from " << c.start;
        }
    }
}

TEST(ParamId, NamesSitAtTheirIndices) {
    EXPECT_STREQ(PARAM_NAMES[VOLUME], "VOLUME");
    EXPECT_STREQ(PARAM_NAMES[LP_CUTOFF], "LP_CUTOFF");
    EXPECT_EQ(LP_CUTOFF, 27);
    EXPECT_EQ(ROUTE9_TARGET, 79);
    EXPECT_EQ(EQ_HIGH_GAIN, 109);
    EXPECT_STREQ(PARAM_NAMES[ROUTE3_AMOUNT], "ROUTE3_AMOUNT");
    EXPECT_STREQ(PARAM_NAMES[109], "EQ_HIGH_GAIN");
}

// Every path's mix-add, its vector steps and the frames after them.
TEST(Mixing, EveryPathsMixAddMatchesTheScalarSum) {
    Block src, start;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        src.left[i] = 1.0f / float(i + 3);
        src.right[i] = float(i) * -0.37f;
        start.left[i] = float(i) * 1e-3f;
        start.right[i] = 0.1f;
    }
    const uint32_t frames = 509;  // the last frames after the vector steps
    for (SimdPath path : vectorPathsThatRun()) {
        Block dst = start;
        // The table's mixAdd takes the gain itself, so 1.7 multiplies each source sample directly.
        kernelsFor(path).mixAdd(dst.buffer(), src.buffer(), frames, 1.7f);
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            // Frames from 509 on must keep their starting values, so a vector step that writes
            // past the frame count fails here.
            float left = i < frames ? start.left[i] + src.left[i] * 1.7f : start.left[i];
            float right = i < frames ? start.right[i] + src.right[i] * 1.7f : start.right[i];
            ASSERT_EQ(dst.left[i], left) << simdPathName(path) << " " << i;
            ASSERT_EQ(dst.right[i], right) << simdPathName(path) << " " << i;
        }
    }
}
