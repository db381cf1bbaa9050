#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "effects/effect_chain.h"
#include "effects/effect_registry.h"
#include "effects/equaliser.h"
#include "effects/stereo_delay.h"
#include "support/memory.h"
#include "support/random.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/runaway_bound.h"
#include "synth/synth_tables.h"

namespace {

struct ChainFixture {
    Instrument* instrument = allocateInstrument();
    std::unique_ptr<SynthTables> tables{new SynthTables()};
    alignas(16) float left[BLOCK_FRAMES] = {};
    alignas(16) float right[BLOCK_FRAMES] = {};

    ChainFixture() { tables->sampleRate = 44100; }
    ~ChainFixture() { freeInstrument(instrument); }
    void setKind(uint32_t slot, uint8_t byte) {
        instrument->params[EFFECT_KIND_0 + slot] = float(byte) * 0.01f;
    }
    Random random = {1};
    ChainVerdict run() {
        updateEffectSlots(random, *instrument);
        return runEffectChain(*tables, *instrument, {left, right}, false);
    }
};

}  // namespace

TEST(EffectChain, WantedKindFromTheParameterByte) {
    const struct {
        uint8_t byte;
        int32_t kind;
    } cases[] = {{0, 0},  {5, 0},  {6, 1},  {15, 1}, {16, 2}, {25, 2}, {26, 3}, {34, 3},
                 {35, 4}, {45, 4}, {46, 5}, {54, 5}, {55, 6}, {65, 6}, {66, 7}, {70, 7},
                 {74, 7}, {75, 8}};
    for (const auto& c : cases) EXPECT_EQ(wantedEffectKind(float(c.byte) * 0.01f), c.kind) << int(c.byte);
}

TEST(EffectChain, EmptyParametersCreateNothing) {
    ChainFixture f;
    f.left[3] = 0.5f;
    f.run();
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        EXPECT_EQ(f.instrument->effectInstances[n], nullptr);
        EXPECT_EQ(f.instrument->effectKinds[n], 0);
    }
    EXPECT_EQ(f.left[3], 0.5f);
}

TEST(EffectChain, SlotLifecycle) {
    ChainFixture f;
    Instrument& inst = *f.instrument;
    f.setKind(0, 20);  // delay
    f.run();
    EXPECT_EQ(inst.effectKinds[0], EFFECT_DELAY);
    void* delay = inst.effectInstances[0];
    ASSERT_NE(delay, nullptr);
    f.run();
    EXPECT_EQ(inst.effectInstances[0], delay);  // the same kind keeps its instance

    f.setKind(0, 50);  // reverb replaces it in the same block
    f.run();
    EXPECT_EQ(inst.effectKinds[0], EFFECT_REVERB);
    EXPECT_NE(inst.effectInstances[0], nullptr);

    f.setKind(0, 0);
    f.run();
    EXPECT_EQ(inst.effectKinds[0], EFFECT_NONE);
    EXPECT_EQ(inst.effectInstances[0], nullptr);

    f.setKind(0, 80);  // no such kind: the slot stays empty
    f.run();
    EXPECT_EQ(inst.effectKinds[0], EFFECT_NONE);
    EXPECT_EQ(inst.effectInstances[0], nullptr);
}

TEST(EffectChain, TwoSlotsOfOneKindHoldTwoInstances) {
    ChainFixture f;
    f.setKind(0, 10);
    f.setKind(1, 10);
    f.run();
    EXPECT_EQ(f.instrument->effectKinds[1], EFFECT_DISTORTION);
    EXPECT_NE(f.instrument->effectInstances[0], f.instrument->effectInstances[1]);
}

// An equaliser at full gain overflows on a block near the top of the float
// range: its slot passes each block on as it came, starts afresh in place
// and is logged, so the chain sounds as if the slot were empty.
// A slot whose output is not finite stops the chain there and is named: the
// instrument then drops the block. The slots after it are not run.
TEST(EffectChain, ASlotThatGoesNonFiniteStopsTheChainAndIsNamed) {
    ChainFixture f;
    f.setKind(0, 70);
    f.setKind(1, 20);  // a delay after it
    f.instrument->params[DELAY_TIME_LEFT] = 0.01f;
    f.instrument->params[DELAY_TIME_RIGHT] = 0.02f;
    f.instrument->params[DELAY_FEEDBACK] = 0.5f;
    for (int p = EQ_LOW_GAIN; p <= EQ_HIGH_GAIN; ++p) f.instrument->params[p] = 1.0f;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        f.left[i] = float(i % 7) * 1.0e37f;
        f.right[i] = -f.left[i];
    }
    ChainVerdict verdict = f.run();
    EXPECT_TRUE(verdict.nonFinite);
    EXPECT_EQ(verdict.blamedSlot, 0);
    EXPECT_EQ(verdict.blamedKind, EFFECT_EQUALISER);
    const auto* delay = static_cast<const StereoDelay*>(f.instrument->effectInstances[1]);
    EXPECT_EQ(delay->left.writeIndex, 0u);  // never ran
}

// A stage that amplifies past the bound is only a suspect: when a later one
// brings the level back, the chain hands on exactly what it would without
// any watching. When the level stays up, the slot that grew it most is named.
TEST(EffectChain, AnAmplifyingSlotIsASuspectOnlyWhileTheLevelStaysUp) {
    for (bool attenuated : {true, false}) {
        SCOPED_TRACE(attenuated ? "attenuated after" : "left loud");
        ChainFixture watched, plain;
        for (ChainFixture* f : {&watched, &plain}) {
            f->instrument->outputScale = 22000.0f;  // the player's: the bound is 16 here
            f->setKind(0, 10);
            f->instrument->params[DISTORTION_AMOUNT] = 1.3f;
            f->setKind(1, 70);
            const float gain = attenuated ? 0.01f : 0.5f;  // x0.02 or x1
            for (int p = EQ_LOW_GAIN; p <= EQ_HIGH_GAIN; ++p) f->instrument->params[p] = gain;
            for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
                f->left[i] = 0.9f * std::sin(float(i) * 0.05f);
                f->right[i] = f->left[i];
            }
            f->left[5] = 0.00004f;  // the curve's steepest step: about x22.6
        }
        setRunawayContainment(false);
        plain.run();
        setRunawayContainment(true);
        ChainVerdict verdict = watched.run();
        EXPECT_FALSE(verdict.nonFinite);
        EXPECT_EQ(verdict.overBound, !attenuated);
        EXPECT_EQ(verdict.blamedSlot, 0);  // the distortion passed the bound either way
        EXPECT_GT(verdict.blamedGain, RUNAWAY_EFFECT_GAIN);
        EXPECT_EQ(std::memcmp(watched.left, plain.left, sizeof plain.left), 0);
        EXPECT_EQ(watched.instrument->nonFinite.drops, 0u);
    }
}

// Bytes the C library's allocator holds for the program, small and large
// blocks together. Freed small blocks it keeps in per-thread caches still
// count, so the figure is good to a few hundred bytes.
static size_t heapBytesInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(EffectChain, FreeingAnInstrumentDestroysItsEffects) {
    ChainFixture f;
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) f.setKind(n, uint8_t(10 * (n % 7 + 1)));
    size_t before = heapBytesInUse();
    f.run();
    size_t withEffects = heapBytesInUse();
    // A sanitizer's allocator keeps its own books; there its leak check
    // covers this test.
    if (withEffects - before < 2 * sizeof(StereoDelay)) GTEST_SKIP() << "allocator figures hidden";
    freeInstrument(f.instrument);
    EXPECT_EQ(f.instrument, nullptr);
    // The record went back too. Every instance but the two smallest (formant
    // and equaliser, under 200 bytes each) is larger than the allowance.
    const size_t ALLOWANCE = 4096;
    EXPECT_LE(heapBytesInUse(), before - sizeof(Instrument) + ALLOWANCE);
}
