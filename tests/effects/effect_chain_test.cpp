#include <gtest/gtest.h>

#include <malloc.h>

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
    void run() {
        updateEffectSlots(random, *instrument);
        runEffectChain(*tables, *instrument, {left, right});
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
TEST(EffectChain, ASlotThatGoesNonFinitePassesItsInputOn) {
    ChainFixture broken, empty;
    for (ChainFixture* f : {&broken, &empty}) {
        f->setKind(1, 20);  // a delay after it
        f->instrument->params[DELAY_TIME_LEFT] = 0.01f;
        f->instrument->params[DELAY_TIME_RIGHT] = 0.02f;
        f->instrument->params[DELAY_FEEDBACK] = 0.5f;
    }
    broken.setKind(0, 70);
    for (int p = EQ_LOW_GAIN; p <= EQ_HIGH_GAIN; ++p) broken.instrument->params[p] = 1.0f;
    broken.instrument->blocksRendered = 9;
    for (uint32_t block = 0; block < 3; ++block) {
        for (ChainFixture* f : {&broken, &empty}) {
            for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
                f->left[i] = float((i + block) % 7) * 1.0e37f;
                f->right[i] = -f->left[i];
            }
        }
        void* equaliser = broken.instrument->effectInstances[0];
        broken.run();
        empty.run();
        EXPECT_EQ(std::memcmp(broken.left, empty.left, sizeof broken.left), 0) << block;
        EXPECT_EQ(std::memcmp(broken.right, empty.right, sizeof broken.right), 0) << block;
        if (block > 0) {
            EXPECT_EQ(broken.instrument->effectInstances[0], equaliser);
        }
        Equaliser created = {};
        EXPECT_EQ(std::memcmp(broken.instrument->effectInstances[0], &created, sizeof created), 0);
    }
    const NonFiniteLog& log = broken.instrument->nonFinite;
    EXPECT_EQ(log.drops, 3u);
    EXPECT_EQ(log.firstBlock, 9u);
    EXPECT_EQ(log.cause, CAUSE_EFFECT);
    EXPECT_EQ(log.effectSlot, 0);
    EXPECT_EQ(log.effectKind, EFFECT_EQUALISER);
    EXPECT_EQ(empty.instrument->nonFinite.drops, 0u);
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
