/*
 * Exercises the instrument's voice pool: how the polyphony byte limits voices, which voice a new
 * note takes or steals, how note-off releases holders, the monophonic case and what noteOn sets on
 * a voice. Each test builds a fresh instrument through PoolFixture with the tick pinned at 4242.
 * That lets a generator seeded with the same value reproduce the detune drawn at note start.
 */
#include <gtest/gtest.h>

#include "platform/tick.h"
#include "support/random.h"
#include "synth/instrument.h"
#include "synth/param_id.h"

namespace {

// An instrument as the loader makes it: zeroed record, filter blocks, reset.
struct PoolFixture {
    Instrument* instrument;

    PoolFixture() {
        // The tick is pinned before allocation and reset so that any tick-based draw during setup
        // or noteOn repeats; the destructor unpins it.
        pinTickCount(4242);
        instrument = allocateInstrument();
        for (Voice& v : instrument->voices) v.allocateBlocks();
        instrument->reset();
    }
    ~PoolFixture() {
        freeInstrument(instrument);
        unpinTickCount();
    }
    // Stores the byte scaled by 0.01, so 100 becomes 1.0 and 255 becomes 2.55.
    void setByte(int param, uint8_t byte) { instrument->params[param] = float(byte) * 0.01f; }
};

}  // namespace

TEST(VoicePool, PolyphonyFromTheParameterByte) {
    const struct {
        uint8_t byte;
        uint32_t voices;
    } cases[] = {{0, 1}, {10, 2}, {30, 5}, {33, 6}, {50, 8}, {70, 12}, {90, 14}, {100, 16}, {255, 16}};
    for (const auto& c : cases) {
        PoolFixture f;
        // Each case hands out exactly the voice count for its byte, in index order; for example
        // byte 30 allows five voices.
        f.setByte(POLYPHONY, c.byte);
        // Fill every available voice; the next note must steal voice 0 (all ages equal).
        for (uint32_t n = 0; n < c.voices; ++n) {
            EXPECT_EQ(f.instrument->chooseVoice(), n) << int(c.byte);
            f.instrument->noteOn(int32_t(40 + n), 100);
        }
        // Byte 255 stays at 16 voices, the same as byte 100, so bytes past 100 add no voices.
        EXPECT_EQ(f.instrument->chooseVoice(), 0u) << int(c.byte);
    }
}

TEST(VoicePool, StealsTheOldestAndTheLowerIndexOnTies) {
    PoolFixture f;
    f.setByte(POLYPHONY, 20);  // 4 voices
    Instrument& inst = *f.instrument;
    for (int n = 0; n < 4; ++n) inst.noteOn(50 + n, 100);
    inst.voices[0].age = 3;
    inst.voices[1].age = 7;
    inst.voices[2].age = 7;
    inst.voices[3].age = 2;
    // Voices 1 and 2 share the highest age of 7, and the lower index wins.
    EXPECT_EQ(inst.chooseVoice(), 1u);
    inst.noteOn(70, 90);
    EXPECT_EQ(inst.voices[1].note, 70);
    EXPECT_EQ(inst.voices[1].age, 0u);
    EXPECT_EQ(inst.voices[1].active, 1);
}

TEST(VoicePool, AReleasedButSoundingVoiceIsNotIdle) {
    PoolFixture f;
    f.setByte(POLYPHONY, 100);
    Instrument& inst = *f.instrument;
    inst.noteOn(60, 100);
    // Marked as sounding by hand, since no render has run to set it.
    inst.voices[0].sounding = 1;
    inst.noteOff(60);
    EXPECT_EQ(inst.voices[0].active, 0);
    EXPECT_EQ(inst.voices[0].mod.env1.stage, STAGE_RELEASE);
    // Voice 0 is inactive but not idle, so the new note goes to voice 1.
    inst.noteOn(60, 100);
    EXPECT_EQ(inst.voices[1].active, 1);  // the releasing voice keeps its place
}

TEST(VoicePool, NoteOffReleasesEveryHolderOfTheNote) {
    PoolFixture f;
    f.setByte(POLYPHONY, 100);
    Instrument& inst = *f.instrument;
    inst.noteOn(60, 100);
    inst.noteOn(60, 100);
    inst.noteOn(62, 100);
    // One noteOff releases both voices that hold note 60.
    inst.noteOff(60);
    EXPECT_EQ(inst.voices[0].active, 0);
    EXPECT_EQ(inst.voices[1].active, 0);
    EXPECT_EQ(inst.voices[2].active, 1);
    inst.noteOff(99);  // nobody holds it: nothing happens
    EXPECT_EQ(inst.voices[2].active, 1);
}

TEST(VoicePool, MonophonicRestartsVoiceZero) {
    PoolFixture f;
    Instrument& inst = *f.instrument;  // POLYPHONY byte 0
    inst.noteOn(60, 100);
    inst.voices[0].sounding = 1;
    // With one voice, the new note restarts voice 0 even though it is still sounding.
    inst.noteOn(64, 100);
    EXPECT_EQ(inst.voices[0].note, 64);
    EXPECT_EQ(inst.voices[1].active, 0);
    inst.noteOff(60);  // not the held note
    EXPECT_EQ(inst.voices[0].active, 1);
}

TEST(VoicePool, StartSetsDetuneFromTheTickAndKeepsFrequencyAndFilters) {
    PoolFixture f;
    f.setByte(POLYPHONY, 100);
    Instrument& inst = *f.instrument;
    // A frequency and filter state set before the notes must survive both noteOn calls.
    inst.voices[0].frequency = 220.0f;
    inst.voices[0].lowpass->lpStage1.lane[0] = 0.25f;
    inst.noteOn(60, 100);
    inst.noteOn(61, 100);
    const Voice& v = inst.voices[0];
    EXPECT_EQ(v.frequency, 220.0f);
    EXPECT_EQ(v.lowpass->lpStage1.lane[0], 0.25f);
    Random r = {4242};
    // Rebuilds the expected detune from a generator seeded with the pinned tick.
    float expected = float(r.next()) * 4.6566129e-10f * 2.0f - 1.0f;
    EXPECT_EQ(v.detune, expected);
    EXPECT_EQ(inst.voices[1].detune, expected);  // same millisecond, same draw
    EXPECT_EQ(v.mod.env1.stage, STAGE_ATTACK);
    EXPECT_EQ(v.mod.env1.level, 0.0f);
}

TEST(VoicePool, LfoRetriggerChoosesTheStartPhase) {
    const struct {
        uint8_t byte;
        float phase;
    } cases[] = {{49, 1.25f}, {50, 0.0f}};
    for (const auto& c : cases) {
        PoolFixture f;
        f.setByte(POLYPHONY, 100);
        // Byte 49 gives the new voice the instrument's stored phase of 1.25, while byte 50 starts
        // it at 0, so the switch lies between parameter values 0.49 and 0.5.
        f.setByte(LFO1_RETRIGGER, c.byte);
        f.setByte(LFO2_RETRIGGER, c.byte);
        f.instrument->lfo1Phase = 1.25f;
        f.instrument->lfo2Phase = 1.25f;
        f.instrument->noteOn(60, 100);
        EXPECT_EQ(f.instrument->voices[0].mod.lfo1.phase, c.phase) << int(c.byte);
        EXPECT_EQ(f.instrument->voices[0].mod.lfo2.phase, c.phase) << int(c.byte);
    }
}
