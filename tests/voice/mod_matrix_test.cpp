// Envelopes, LFOs and the modulation matrix against their data sheet: step
// sizes, stage changes, LFO shapes, route parsing, lazy evaluation and the
// running flag.
#include "voice/mod_matrix.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/maths.h"
#include "synth/param_id.h"
#include "voice_test_support.h"

namespace {

// The byte that makes round(16 * byte * 0.01) equal key.
int targetByte(int key) { return roundToInt(float(key) * 6.25f); }

// Each route takes three consecutive parameters starting at ROUTE0_SOURCE + 3n: source, amount and
// target. The source byte source*25 gives 0.25 per source, which the parser rounds back to source,
// so LFO 1 becomes byte 25.
void setRoute(TestInstrument& inst, int n, int source, int amountByte, int key) {
    inst.setByte(ROUTE0_SOURCE + 3 * n, source * 25);
    inst.setByte(ROUTE0_AMOUNT + 3 * n, amountByte);
    inst.setByte(ROUTE0_TARGET + 3 * n, targetByte(key));
}

// Writes the five envelope parameters in order from first: attack, decay, sustain, release and
// curve.
void setEnvelope(TestInstrument& inst, int first, int attack, int decay, int sustain, int release,
                 int curve) {
    inst.setByte(first, attack);
    inst.setByte(first + 1, decay);
    inst.setByte(first + 2, sustain);
    inst.setByte(first + 3, release);
    inst.setByte(first + 4, curve);
}

// Blocks until the envelope leaves the stage it is in.
int blocksInStage(Envelope env, const float* params, float decayScale) {
    // The envelope is a copy, so the caller's state is untouched. The 100000 cap returns rather
    // than looping forever on a stage that never ends.
    const int32_t stage = env.stage;
    int blocks = 0;
    while (env.stage == stage && blocks < 100000) {
        // Always reads the ENV1 parameter block, which the tests fill through setEnvelope.
        env.step(voiceTestTables(), params, ENV1_ATTACK, decayScale);
        ++blocks;
    }
    return blocks;
}

// A fresh zeroed matrix, as a voice of a new instrument has.
struct MatrixTest : ::testing::Test {
    TestInstrument inst;
    ModMatrix mod;
    void SetUp() override { std::memset(&mod, 0, sizeof(mod)); }
    // Runs one block of the matrix against the instrument's record and returns its running flag.
    bool evaluate() { return mod.evaluate(voiceTestTables(), *inst.record); }
};

}  // namespace

struct EnvelopeCase {
    const char* what;
    int32_t stage;
    float level;
    int attack, decay, sustain, release, curve;  // bytes
    float decayScale;
    float expectedLevel;
    int32_t expectedStage;
    float tolerance;  // half a unit in the last digit of a worked value
};

TEST(Envelope, OneStepFromEachStage) {
    // Some worked limits: release 0.2 from 0.1 would step below zero, so it ends DONE at 0.
    // Sustain 0.79 plus 0.059518 passes S = 0.8 and stops there. A decay scale of 0 or less jumps
    // the decay straight to S. Stage 7 is unknown and is left as it was.
    const EnvelopeCase cases[] = {
        {"attack 0 ends in the first block", STAGE_ATTACK, 0.0f, 0, 0, 0, 0, 0, 1.0f, 1.0f, STAGE_DECAY,
         0.0f},
        {"attack 0.5 steps 0.23807", STAGE_ATTACK, 0.0f, 50, 0, 0, 0, 0, 1.0f, 0.23807f, STAGE_ATTACK, 5e-6f},
        {"attack 1.0 steps 0.0068793", STAGE_ATTACK, 0.0f, 100, 0, 0, 0, 0, 1.0f, 0.0068793f, STAGE_ATTACK,
         5e-8f},
        {"decay 0.5 steps -0.059518", STAGE_DECAY, 1.0f, 0, 50, 0, 0, 0, 1.0f, 1.0f - 0.059518f, STAGE_DECAY,
         5e-7f},
        {"decay 0 ends at S at once", STAGE_DECAY, 1.0f, 0, 0, 40, 0, 0, 1.0f, paramFromByte(40),
         STAGE_SUSTAIN, 0.0f},
        {"decay scale 0 ends at S at once", STAGE_DECAY, 1.0f, 0, 50, 40, 0, 0, 0.0f, paramFromByte(40),
         STAGE_SUSTAIN, 0.0f},
        {"negative decay scale ends at S at once", STAGE_DECAY, 1.0f, 0, 50, 40, 0, 0, -2.0f,
         paramFromByte(40), STAGE_SUSTAIN, 0.0f},
        {"sustain 1 ends the decay with the level kept", STAGE_DECAY, 1.0f, 0, 50, 100, 0, 100, 1.0f, 1.0f,
         STAGE_SUSTAIN, 0.0f},
        {"sustain below S rises at decay speed", STAGE_SUSTAIN, 0.5f, 0, 50, 80, 0, 0, 1.0f, 0.5f + 0.059518f,
         STAGE_SUSTAIN, 5e-7f},
        {"sustain just below S stops at S", STAGE_SUSTAIN, 0.79f, 0, 50, 80, 0, 0, 1.0f, paramFromByte(80),
         STAGE_SUSTAIN, 0.0f},
        {"sustain above S falls at decay speed", STAGE_SUSTAIN, 0.9f, 0, 50, 20, 0, 0, 1.0f, 0.9f - 0.059518f,
         STAGE_SUSTAIN, 5e-7f},
        {"sustain at S holds", STAGE_SUSTAIN, paramFromByte(20), 0, 50, 20, 0, 0, 1.0f, paramFromByte(20),
         STAGE_SUSTAIN, 0.0f},
        {"release 1.0 steps -0.0017198", STAGE_RELEASE, 1.0f, 0, 0, 0, 100, 0, 1.0f, 1.0f - 0.0017198f,
         STAGE_RELEASE, 1e-7f},
        {"release 0.2 steps -0.13592", STAGE_RELEASE, 1.0f, 0, 0, 0, 20, 0, 1.0f, 1.0f - 0.13592f,
         STAGE_RELEASE, 5e-6f},
        {"release ends at 0.001 and below", STAGE_RELEASE, 0.1f, 0, 0, 0, 20, 0, 1.0f, 0.0f, STAGE_DONE,
         0.0f},
        {"done stays", STAGE_DONE, 0.0f, 0, 0, 0, 20, 0, 1.0f, 0.0f, STAGE_DONE, 0.0f},
        {"an unknown stage is left alone", 7, 0.3f, 0, 0, 0, 20, 0, 1.0f, 0.3f, 7, 0.0f},
    };
    // Each case uses a fresh instrument and one step. A tolerance of 0 makes EXPECT_NEAR an exact
    // check, and the returned level must equal the stored one.
    for (const EnvelopeCase& c : cases) {
        TestInstrument inst;
        setEnvelope(inst, ENV1_ATTACK, c.attack, c.decay, c.sustain, c.release, c.curve);
        Envelope env = {c.level, c.stage};
        float out = env.step(voiceTestTables(), inst.params(), ENV1_ATTACK, c.decayScale);
        EXPECT_NEAR(out, c.expectedLevel, c.tolerance) << c.what;
        EXPECT_EQ(out, env.level) << c.what;
        EXPECT_EQ(env.stage, c.expectedStage) << c.what;
    }
}

TEST(Envelope, StageLengthsInBlocks) {
    struct Case {
        const char* what;
        int32_t stage;
        int attack, release, curve;
        int blocks;
    } cases[] = {
        {"attack 0", STAGE_ATTACK, 0, 0, 0, 1},
        {"attack 0.5", STAGE_ATTACK, 50, 0, 0, 5},
        {"attack 1.0, about 1.7 s", STAGE_ATTACK, 100, 0, 0, 146},
        {"linear release 1.0", STAGE_RELEASE, 0, 100, 0, 581},
        {"exponential release 1.0, about 46.6 s", STAGE_RELEASE, 0, 100, 100, 4014},
    };
    // Attack runs from 0 and release from 1. Attack 0.5 needs 5 steps of 0.23807, since four reach
    // only 0.952. Attack 1.0 needs 146 steps of 0.0068793. Linear release 1.0 needs 581 steps of
    // 0.0017198 to get to 0.001 or below.
    for (const Case& c : cases) {
        TestInstrument inst;
        setEnvelope(inst, ENV1_ATTACK, c.attack, 0, 0, c.release, c.curve);
        Envelope env = {c.stage == STAGE_RELEASE ? 1.0f : 0.0f, c.stage};
        EXPECT_EQ(blocksInStage(env, inst.params(), 1.0f), c.blocks) << c.what;
    }
}

TEST(Envelope, StartAndRelease) {
    Envelope env = {0.6f, STAGE_DECAY};
    env.release();
    EXPECT_EQ(env.stage, STAGE_RELEASE);
    EXPECT_EQ(env.level, 0.6f);  // releases from where it stood
    EXPECT_FALSE(env.finished());

    // A finished envelope released again is done again at its next step.
    TestInstrument inst;
    setEnvelope(inst, ENV1_ATTACK, 0, 0, 0, 50, 0);
    env = {0.0f, STAGE_DONE};
    EXPECT_TRUE(env.finished());
    env.release();
    EXPECT_FALSE(env.finished());
    env.step(voiceTestTables(), inst.params(), ENV1_ATTACK, 1.0f);
    EXPECT_TRUE(env.finished());
    EXPECT_EQ(env.level, 0.0f);

    // start sets level 0 and stage attack, whatever stage the envelope was in.
    env.start();
    EXPECT_EQ(env.level, 0.0f);
    EXPECT_EQ(env.stage, STAGE_ATTACK);
}

// Shape byte -> the shape's value at phase 1.0 with full depth and rate 0.
TEST(Lfo, ShapeThresholds) {
    // By byte, 0 to 20 is sine, 21 to 40 a rising ramp, 41 to 60 a falling ramp, 61 to 80 square,
    // and 81 and above random. Rate 0 leaves the phase at 1.0, so each shape is read at that
    // phase.
    const SynthTables& tables = voiceTestTables();
    const float sine = 1.3414710f;                // sin(1) + 0.5
    const float rampUp = 0.31830987f;             // 1 / pi
    const float rampDown = 1.0f - 0.31830987f;    // 1 - 1 / pi
    const float random = tables.randomTable[41];  // round(256 / 2 pi)
    const struct {
        int shapeByte;
        float expected;
    } cases[] = {
        {0, sine},      {20, sine}, {21, rampUp}, {40, rampUp}, {41, rampDown},
        {60, rampDown}, {61, 1.0f}, {80, 1.0f},   {81, random}, {255, random},
    };
    for (const auto& c : cases) {
        TestInstrument inst;
        inst.setByte(LFO1_DEPTH, 100);
        inst.setByte(LFO1_SHAPE, c.shapeByte);
        Lfo lfo = {1.0f};
        EXPECT_NEAR(lfo.step(tables, inst.params(), LFO1_RATE), c.expected, 1e-6f)
            << "shape byte " << c.shapeByte;
        EXPECT_EQ(lfo.phase, 1.0f);
    }
}

TEST(Lfo, SquareIsZeroFromPiOn) {
    TestInstrument inst;
    inst.setByte(LFO1_DEPTH, 100);
    inst.setByte(LFO1_SHAPE, 70);
    // At phase pi the square already reads 0 at full depth.
    Lfo lfo = {PI};
    EXPECT_EQ(lfo.step(voiceTestTables(), inst.params(), LFO1_RATE), 0.0f);
}

TEST(Lfo, PhaseOfExactlyTwoPiIsNotReduced) {
    const SynthTables& tables = voiceTestTables();
    const struct {
        int shapeByte;
        float expected;
    } cases[] = {{30, 0.0f}, {50, 1.0f}, {90, tables.randomTable[0]}};
    for (const auto& c : cases) {
        TestInstrument inst;
        inst.setByte(LFO1_DEPTH, 100);
        inst.setByte(LFO1_SHAPE, c.shapeByte);
        // With rate 0, a phase of exactly 2 pi is read as it stands: the rising ramp gives 0, the
        // falling ramp gives 1 and random reads entry 0.
        Lfo lfo = {TWO_PI};
        EXPECT_EQ(lfo.step(tables, inst.params(), LFO1_RATE), c.expected) << "shape byte " << c.shapeByte;
        EXPECT_EQ(lfo.phase, TWO_PI);
    }
}

TEST(Lfo, RateAdvancesThePhaseAndWrapsOnce) {
    TestInstrument inst;
    inst.setByte(LFO2_RATE, 100);  // 0.58050 rad per block at 44.1 kHz
    Lfo lfo = {0.0f};
    lfo.step(voiceTestTables(), inst.params(), LFO2_RATE);
    EXPECT_NEAR(lfo.phase, 0.58050f, 1e-5f);
    lfo.setPhase(6.0f);
    lfo.step(voiceTestTables(), inst.params(), LFO2_RATE);
    // From 6.0 the step reaches 6.5805, which is past 2 pi, and one subtraction of 2 pi brings it
    // to about 0.2973.
    EXPECT_NEAR(lfo.phase, 6.0f + 0.58050f - TWO_PI, 1e-5f);
}

// The square reads 0 from pi on: the output is 1 - D squared.
TEST(Lfo, DepthScalesTheShapeAroundOne) {
    const struct {
        int depthByte;
        float expected;
    } cases[] = {{0, 1.0f}, {50, 0.75f}, {100, 0.0f}};
    for (const auto& c : cases) {
        TestInstrument inst;
        inst.setByte(LFO1_RATE, 100);
        inst.setByte(LFO1_DEPTH, c.depthByte);
        inst.setByte(LFO1_SHAPE, 70);
        // Phase 4.0 lies past pi and stays there after a 0.58050 step, so the square reads 0
        // whether it is read before or after the advance; depth 0.5 then gives 1 - 0.25 = 0.75.
        Lfo lfo = {4.0f};
        EXPECT_EQ(lfo.step(voiceTestTables(), inst.params(), LFO1_RATE), c.expected)
            << "depth byte " << c.depthByte;
    }
}

TEST_F(MatrixTest, RouteParsing) {
    const struct {
        int sourceByte, amountByte, targetByte;
        int32_t source, target;
        float amount;
    } cases[] = {
        {0, 50, 0, SOURCE_NONE, 0, 0.0f},
        {25, 45, 25, SOURCE_LFO1, 4, 1.0000005f},
        {25, 55, 25, SOURCE_LFO1, 4, 1.0000005f},
        {12, 100, 9, SOURCE_NONE, 1, 100.0f},  // 0.48 -> 0, 1.44 -> 1
        {13, 0, 28, SOURCE_LFO1, 4, 100.0f},   // 0.52 -> 1, 4.48 -> 4
        {100, 60, 100, SOURCE_ENV2, 16, 4.0f},
        {63, 60, 94, 3, 15, 4.0f},     // 2.52 -> 3, 15.04 -> 15
        {255, 50, 255, 10, 41, 0.0f},  // beyond the known sources and keys
    };
    // Each case overwrites route 0's three parameters and parses them again. Source is byte times
    // 0.04 rounded and target is byte times 0.16 rounded, so byte 255 gives 10.2, which becomes
    // 10, and 40.8, which becomes 41. Amount bytes equally far from 50 give equal amounts (45 and
    // 55, 0 and 100), and byte 50 gives 0.
    for (const auto& c : cases) {
        inst.setByte(ROUTE0_SOURCE, c.sourceByte);
        inst.setByte(ROUTE0_AMOUNT, c.amountByte);
        inst.setByte(ROUTE0_TARGET, c.targetByte);
        evaluate();
        EXPECT_EQ(mod.routes[0].source, c.source) << "source byte " << c.sourceByte;
        EXPECT_EQ(mod.routes[0].target, c.target) << "target byte " << c.targetByte;
        EXPECT_NEAR(mod.routes[0].amount, c.amount, 1e-5f) << "amount byte " << c.amountByte;
    }
    // 0.45 - 0.5 and 0.55 - 0.5 both round to 1 + 2^-22 times 0.05: exactly
    // 1 + 2^-21 once squared.
    inst.setByte(ROUTE0_AMOUNT, 45);
    evaluate();
    EXPECT_EQ(mod.routes[0].amount, 1.00000047683716f);
    inst.setByte(ROUTE0_AMOUNT, 55);
    evaluate();
    EXPECT_EQ(mod.routes[0].amount, 1.00000047683716f);
}

TEST_F(MatrixTest, ProductsOfRoutes) {
    EXPECT_EQ(mod.product(TARGET_OSC_VOLUME), 1.0f);  // no route at all
    evaluate();
    EXPECT_EQ(mod.product(TARGET_OSC_VOLUME), 1.0f);  // ten empty routes on key 0

    // A route with no source leaves the product at 1 even at full amount.
    setRoute(inst, 0, SOURCE_NONE, 100, TARGET_OSC_VOLUME);
    evaluate();
    EXPECT_EQ(mod.product(TARGET_OSC_VOLUME), 1.0f);

    // Depth-0 LFOs give 1.0, so the values are the amounts: 4 * 100.
    setRoute(inst, 3, SOURCE_LFO1, 60, TARGET_OSC_VOLUME);
    setRoute(inst, 7, SOURCE_LFO2, 100, TARGET_OSC_VOLUME);
    setRoute(inst, 8, SOURCE_LFO2, 0, TARGET_NOISE_AMOUNT);
    evaluate();
    // Route 8, with amount byte 0, gives 100 on the noise key, and a key that no route names stays
    // at 1.
    EXPECT_NEAR(mod.product(TARGET_OSC_VOLUME), 400.0f, 1e-3f);
    EXPECT_EQ(mod.product(TARGET_NOISE_AMOUNT), 100.0f);
    EXPECT_EQ(mod.product(TARGET_LP_CUTOFF), 1.0f);

    // An envelope with amount byte 50 silences its target.
    setRoute(inst, 5, SOURCE_ENV1, 50, TARGET_OSC_VOLUME);
    evaluate();
    // The zero amount makes the whole product 0, so one such route mutes its target whatever the
    // other routes give.
    EXPECT_EQ(mod.product(TARGET_OSC_VOLUME), 0.0f);
}

TEST_F(MatrixTest, SourcesAreSteppedOncePerBlockAndOnlyWhenNamed) {
    setEnvelope(inst, ENV1_ATTACK, 50, 0, 0, 0, 0);
    setEnvelope(inst, ENV2_ATTACK, 50, 0, 0, 0, 0);
    inst.setByte(LFO1_RATE, 100);
    inst.setByte(LFO2_RATE, 100);
    setRoute(inst, 1, SOURCE_ENV1, 55, TARGET_OSC_VOLUME);
    setRoute(inst, 4, SOURCE_ENV1, 100, TARGET_NOISE_AMOUNT);
    setRoute(inst, 6, SOURCE_LFO1, 55, TARGET_LP_CUTOFF);
    setRoute(inst, 9, SOURCE_LFO1, 55, TARGET_HP_CUTOFF);
    // The envelopes restart at level 0 in attack; LFO 1 starts at phase 0 and LFO 2 at 0.25.
    mod.start(0.0f, 0.25f);

    evaluate();
    EXPECT_NEAR(mod.env1Out, 0.23807f, 1e-5f);  // one attack step, not two
    EXPECT_EQ(mod.env1.level, mod.env1Out);
    // A route's value is its source output times its amount; route 4 has amount byte 100, which
    // gives an amount of 100.
    EXPECT_EQ(mod.routes[1].value, mod.env1Out * mod.routes[1].amount);
    EXPECT_EQ(mod.routes[4].value, mod.env1Out * 100.0f);
    EXPECT_NEAR(mod.lfo1.phase, 0.58050f, 1e-5f);  // one LFO step
    // Not named: envelope 2 stays at its start, LFO 2 keeps its phase.
    EXPECT_EQ(mod.env2.level, 0.0f);
    EXPECT_EQ(mod.env2.stage, STAGE_ATTACK);
    EXPECT_EQ(mod.lfo2.phase, 0.25f);

    evaluate();
    // The second block adds one more step to each named source.
    EXPECT_NEAR(mod.env1Out, 2.0f * 0.23807f, 2e-5f);
    EXPECT_NEAR(mod.lfo1.phase, 2.0f * 0.58050f, 2e-5f);
}

TEST_F(MatrixTest, LfoAtDepthZeroGivesOneButStillAdvances) {
    inst.setByte(LFO2_RATE, 100);
    inst.setByte(LFO2_SHAPE, 90);
    setRoute(inst, 0, SOURCE_LFO2, 55, TARGET_OSC_DRIVE);
    for (int block = 1; block <= 3; ++block) {
        // The depth byte is 0 here, so the output stays 1.0 while the phase grows by 0.58050 each
        // block.
        evaluate();
        EXPECT_EQ(mod.lfo2Out, 1.0f);
        EXPECT_NEAR(mod.lfo2.phase, float(block) * 0.58050f, 1e-4f);
    }
}

TEST_F(MatrixTest, StartAndReleaseTouchOnlyTheSources) {
    setRoute(inst, 0, SOURCE_LFO1, 60, TARGET_OSC_VOLUME);
    evaluate();
    // Kept to show that start leaves the parsed route as it was, byte for byte.
    const ModRoute before = mod.routes[0];
    mod.env1 = {0.7f, STAGE_SUSTAIN};
    mod.env2 = {0.3f, STAGE_DONE};
    mod.start(1.5f, 2.5f);
    EXPECT_EQ(mod.env1.stage, STAGE_ATTACK);
    EXPECT_EQ(mod.env2.stage, STAGE_ATTACK);
    EXPECT_EQ(mod.env1.level, 0.0f);
    EXPECT_EQ(mod.env2.level, 0.0f);
    EXPECT_EQ(mod.lfo1.phase, 1.5f);
    EXPECT_EQ(mod.lfo2.phase, 2.5f);
    EXPECT_EQ(std::memcmp(&mod.routes[0], &before, sizeof(before)), 0);
    EXPECT_EQ(mod.lfo1Out, 1.0f);

    mod.env1.level = 0.4f;
    // release moves both envelopes to release and keeps env1's level of 0.4.
    mod.release();
    EXPECT_EQ(mod.env1.stage, STAGE_RELEASE);
    EXPECT_EQ(mod.env2.stage, STAGE_RELEASE);
    EXPECT_EQ(mod.env1.level, 0.4f);
}

TEST_F(MatrixTest, RunningFlagWithoutEnvelopeRoutesIsFalse) {
    setRoute(inst, 0, SOURCE_LFO1, 55, TARGET_OSC_VOLUME);
    mod.start(0.0f, 0.0f);
    // With only an LFO routed, evaluate reports false from the first block on.
    EXPECT_FALSE(evaluate());
    EXPECT_FALSE(evaluate());
}

TEST_F(MatrixTest, RunningFlagIsTrueInTheBlockTheEnvelopeFinishes) {
    setEnvelope(inst, ENV1_ATTACK, 0, 0, 100, 20, 0);
    setRoute(inst, 0, SOURCE_ENV1, 55, TARGET_OSC_VOLUME);
    mod.start(0.0f, 0.0f);
    // Attack 0 reaches 1 in the first block and sustain byte 100 holds it there, so the flag stays
    // true.
    for (int block = 0; block < 3; ++block) EXPECT_TRUE(evaluate());
    mod.release();
    // Release 0.2 from level 1 takes 8 steps of 0.13592.
    int blocks = 0;
    while (!mod.env1.finished()) {
        EXPECT_TRUE(evaluate());
        ++blocks;
    }
    // Seven steps leave 1 - 7 × 0.13592 = 0.0486, which is above 0.001. The eighth step ends the
    // release, and that block still reports true.
    EXPECT_EQ(blocks, 8);
    // From the next block on, the finished envelope makes the flag false.
    EXPECT_FALSE(evaluate());
    EXPECT_FALSE(evaluate());
}

TEST_F(MatrixTest, RunningFlagReportsTheEnvelopeNamedLast) {
    setEnvelope(inst, ENV1_ATTACK, 0, 0, 100, 20, 0);
    setEnvelope(inst, ENV2_ATTACK, 0, 0, 100, 20, 0);
    mod.env1 = {1.0f, STAGE_SUSTAIN};
    mod.env2 = {0.0f, STAGE_DONE};

    setRoute(inst, 2, SOURCE_ENV1, 55, TARGET_OSC_VOLUME);
    setRoute(inst, 5, SOURCE_ENV2, 55, TARGET_NOISE_AMOUNT);
    setRoute(inst, 8, SOURCE_ENV1, 55, TARGET_OSC_DRIVE);  // a second use does not count
    // ENV1 is first named at route 2 and ENV2 at route 5, so the flag follows ENV2. ENV2 is DONE,
    // so the result is false even though ENV1 sustains.
    EXPECT_FALSE(evaluate());

    setRoute(inst, 2, SOURCE_ENV2, 55, TARGET_OSC_VOLUME);
    setRoute(inst, 5, SOURCE_ENV1, 55, TARGET_NOISE_AMOUNT);
    // Swapping the first uses makes ENV1 the later one, and its sustain gives true.
    EXPECT_TRUE(evaluate());
}

// The decay scale at route n sees later routes as they were in the previous
// block.
TEST_F(MatrixTest, DecayScaleSeesEarlierRoutesOfThisBlockOnly) {
    setEnvelope(inst, ENV1_ATTACK, 0, 50, 0, 0, 0);
    // A depth-0 LFO routed to the decay: its value is the route's amount,
    // 0 in the first block, 1.0000005 in the second.
    struct Order {
        int lfoRoute, envRoute;
        float expectedLevel;
        int32_t expectedStage;
    } orders[] = {
        {0, 1, 1.0f - 0.059518f, STAGE_DECAY},  // this block's LFO route: scale 1
        {1, 0, 0.0f, STAGE_SUSTAIN},            // last block's LFO route: scale 0
    };
    for (const Order& o : orders) {
        std::memset(&mod, 0, sizeof(mod));
        // Clears the source, amount and target of every route, so the previous order leaves
        // nothing behind.
        std::memset(inst.record->params + ROUTE0_SOURCE, 0, 3 * MOD_ROUTES * sizeof(float));
        setRoute(inst, o.lfoRoute, SOURCE_LFO1, 50, TARGET_ENV1_DECAY);
        setRoute(inst, o.envRoute, SOURCE_ENV1, 55, TARGET_OSC_VOLUME);
        // Held at S = 0, the first block fills in the routes' values without moving the envelope;
        // the LFO route's value is 0 because of amount byte 50.
        mod.env1 = {0.0f, STAGE_SUSTAIN};  // holds at S = 0
        evaluate();
        inst.setByte(ROUTE0_AMOUNT + 3 * o.lfoRoute, 55);
        // The second block decays at 0.5 from 1.0. If the LFO route comes first, its new value
        // near 1 scales the step to 0.059518. If it comes after, the step sees last block's 0 and
        // the decay ends at S = 0 at once.
        mod.env1 = {1.0f, STAGE_DECAY};
        evaluate();
        EXPECT_NEAR(mod.env1.level, o.expectedLevel, 1e-6f) << "LFO on route " << o.lfoRoute;
        EXPECT_EQ(mod.env1.stage, o.expectedStage) << "LFO on route " << o.lfoRoute;
    }
    // One block later the late route's new value is seen.
    mod.env1 = {1.0f, STAGE_DECAY};
    // The last order had the LFO on route 1, and its value near 1 from the previous block now
    // gives the normal step.
    evaluate();
    EXPECT_NEAR(mod.env1.level, 1.0f - 0.059518f, 1e-6f);
}
