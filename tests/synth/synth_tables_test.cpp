/*
 * Checks the synth's lookup tables and a fresh synth's state. It covers worked entries of the note
 * frequency, sine, decay and noise tables, and which tables change with the pinned tick. It also
 * checks the generator state a build leaves behind and the defaults that init sets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/tick.h"
#include "support/random.h"
#include "song/note_event.h"
#include "synth/synth.h"

namespace {

// Builds tables with a pinned tick from a fresh generator, as a synth does.
std::unique_ptr<SynthTables> buildTables(uint32_t tick) {
    auto tables = std::make_unique<SynthTables>();
    Random random = {1};
    // Pinning the tick before build makes its tick-dependent draws repeatable; unpinning
    // afterwards gives later tests the real tick again.
    pinTickCount(tick);
    tables->build(random);
    unpinTickCount();
    return tables;
}

}  // namespace

TEST(SynthTables, WorkedEntries) {
    auto t = buildTables(1000);
    struct Entry {
        const float* table;
        int index;
        float expected;
    };
    const Entry entries[] = {
        {t->noteFrequencyTable, 69, 440.0f},
        {t->noteFrequencyTable, 60, 261.62558f},
        {t->noteFrequencyTable, 0, 8.1757994f},
        {t->noteFrequencyTable, 127, 12543.8535f},
        {t->sineTable, 0, 0.0f},
        {t->sineTable, 128, 0.70710677f},
        {t->sineTable, 256, 1.0f},
        {t->sineTable, 512, -8.742278e-08f},
        {t->expDecayTable, 0, 1.0f},
        {t->noiseTable, 0, -0.99995381f},
        {t->noiseTable, 1, -0.73687780f},
        {t->noiseTable, 2, 0.51133358f},
        {t->noiseTable, 3, -0.08261324f},
    };
    for (const Entry& e : entries) EXPECT_FLOAT_EQ(e.table[e.index], e.expected) << e.index;
    // Besides the float-tolerant loop, note 69 must give exactly 440 Hz.
    EXPECT_EQ(t->noteFrequencyTable[69], 440.0f);
    EXPECT_NEAR(t->expDecayTable[1023], 0.0067709f, 1e-7f);
}

TEST(SynthTables, NoiseIsTheSameEveryRunTheRandomTablesAreNot) {
    auto a = buildTables(1000);
    auto b = buildTables(2000);
    // Ticks 1000 and 2000 must give identical noise but different random and random-sine tables,
    // so the noise does not follow the tick while those two do.
    EXPECT_EQ(std::memcmp(a->noiseTable, b->noiseTable, sizeof a->noiseTable), 0);
    EXPECT_NE(std::memcmp(a->randomTable, b->randomTable, sizeof a->randomTable), 0);
    EXPECT_NE(std::memcmp(a->randomSineTable, b->randomSineTable, sizeof a->randomSineTable), 0);
    // Every random-table entry lies in the range (0, 1].
    for (float u : a->randomTable) {
        EXPECT_GT(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
}

TEST(SynthTables, BuildDrawsExactly65536FromTheGenerator) {
    Random random = {1};
    auto tables = std::make_unique<SynthTables>();
    tables->build(random);
    // The final state is checked, not a count, so any change in how many values build draws, or in
    // their order, changes it.
    EXPECT_EQ(random.state, 1682791109u);
}

TEST(Synth, InitEmptiesTheSlotsAndRendersNothingUntilPlay) {
    auto synth = std::make_unique<Synth>();
    // Each event list gets its element size from NoteEvent before init runs.
    for (EventList& list : synth->eventLists) list.init(sizeof(NoteEvent));
    synth->init();
    EXPECT_EQ(synth->instrumentCount, 0u);
    EXPECT_EQ(synth->masterVolume, 0.1f);
    EXPECT_EQ(synth->tables.sampleRate, 44100u);
    for (Instrument* slot : synth->instruments) EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(synth->playing.load());
}
