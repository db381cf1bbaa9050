/*
 * Renders single blocks of an instrument and checks what rendering does to a voice. It covers
 * frequency glide and jumps, pitch randomness from detune, the silent release that leaves a voice
 * idle, the LFO phases the instrument keeps, and both filters running. RenderFixture builds tables
 * with the tick pinned and sets a mid-range patch with 16 voices. Its render clears both channel
 * buffers before each call.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/tick.h"
#include "support/random.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"
#include "voice/voice_batch.h"

namespace {

struct RenderFixture {
    std::unique_ptr<SynthTables> tables{new SynthTables()};
    Instrument* instrument;
    VoiceBatch batch;
    alignas(16) float left[BLOCK_FRAMES];
    alignas(16) float right[BLOCK_FRAMES];

    RenderFixture() {
        pinTickCount(777);
        Random random = {1};
        tables->build(random);
        tables->sampleRate = 44100;
        instrument = allocateInstrument();
        for (Voice& v : instrument->voices) v.allocateBlocks();
        instrument->reset();
        setByte(VOLUME, 50);
        setByte(OSC_VOLUME, 50);
        setByte(OSC_PAN, 50);
        setByte(OSC_OCTAVE, 50);
        setByte(NOISE_BANDWIDTH, 100);
        setByte(POLYPHONY, 100);
    }
    ~RenderFixture() {
        freeInstrument(instrument);
        unpinTickCount();
    }
    void setByte(int param, uint8_t byte) { instrument->params[param] = float(byte) * 0.01f; }
    float render() {
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) left[i] = right[i] = 0.0f;
        // Returns the instrument's render result for the block; a sounding voice makes it
        // positive.
        return instrument->render(*tables, {left, right}, batch);
    }
};

}  // namespace

TEST(InstrumentRender, GlideCoversAnEleventhPerBlockAtFullGlide) {
    RenderFixture f;
    f.setByte(GLIDE, 100);
    Voice& v = f.instrument->voices[0];
    v.frequency = 220.0f;
    f.instrument->noteOn(69, 100);  // 440 Hz
    f.render();
    // Going from 220 Hz toward 440 Hz, one block at full glide covers 20 Hz, which is an eleventh
    // of the 220 Hz gap.
    EXPECT_EQ(v.frequency, 240.0f);
}

TEST(InstrumentRender, WithoutGlideTheFrequencyJumpsAndHighNotesWrap) {
    RenderFixture f;
    Voice& v = f.instrument->voices[0];
    v.frequency = 220.0f;
    // Note 197 is 128 above note 69 and renders at its 440 Hz; without glide the frequency gets
    // there in one block.
    f.instrument->noteOn(128 + 69, 100);
    f.render();
    EXPECT_EQ(v.frequency, 440.0f);
    EXPECT_EQ(v.age, 1u);
}

TEST(InstrumentRender, PitchRandomMovesTheNoteByDetuneTimesEightHertz) {
    RenderFixture f;
    f.setByte(PITCH_RANDOM, 100);
    f.instrument->noteOn(69, 100);
    f.render();
    const Voice& v = f.instrument->voices[0];
    // With the parameter at 1.0, the offset is detune times 8 Hz, so a detune of 0.5 would give
    // 444 Hz.
    EXPECT_EQ(v.frequency, (v.detune * 1.0f) * 8.0f + 440.0f);
}

TEST(InstrumentRender, AReleasedVoiceWithoutEnvelopeRoutesFallsSilentThenIdle) {
    RenderFixture f;
    Voice& v = f.instrument->voices[0];
    f.instrument->noteOn(60, 100);
    EXPECT_GT(f.render(), 0.0f);
    EXPECT_EQ(v.sounding, 1);
    f.instrument->noteOff(60);
    // After this block the voice is neither sounding nor active, so it counts as idle.
    f.render();  // velocity scale 0: silent
    EXPECT_EQ(v.sounding, 0);
    EXPECT_TRUE(v.idle());
    uint32_t age = v.age;
    f.render();
    // A rendered block raises the age, as the first block took it to 1, so an unchanged age shows
    // that this block skipped the voice.
    EXPECT_EQ(v.age, age);  // idle voices are not rendered
}

TEST(InstrumentRender, TheInstrumentKeepsTheLfoPhaseOfItsLastRenderedVoice) {
    RenderFixture f;
    f.setByte(LFO1_RATE, 50);
    f.setByte(LFO2_RATE, 100);
    // Source byte 25 is 0.25 and parses as LFO 1; target byte 25 is key 4.
    f.setByte(ROUTE0_SOURCE, 25);  // LFO 1
    f.setByte(ROUTE0_TARGET, 25);
    f.setByte(ROUTE1_SOURCE, 50);  // LFO 2
    f.setByte(ROUTE1_TARGET, 25);
    f.instrument->noteOn(60, 100);
    f.instrument->noteOn(64, 100);
    // Voice 1 is rendered after voice 0, so the instrument keeps voice 1's phase, which one step
    // pushes past 2.0.
    f.instrument->voices[1].mod.lfo1.phase = 2.0f;
    f.render();
    EXPECT_EQ(f.instrument->lfo1Phase, f.instrument->voices[1].mod.lfo1.phase);
    EXPECT_EQ(f.instrument->lfo2Phase, f.instrument->voices[1].mod.lfo2.phase);
    EXPECT_GT(f.instrument->lfo1Phase, 2.0f);
}

TEST(InstrumentRender, BothVoiceFiltersRunWhenSwitchedOn) {
    RenderFixture f;
    // Byte 51 is parameter 0.51, which switches each filter on.
    f.setByte(LP_ON, 51);
    f.setByte(HP_ON, 51);
    f.setByte(LP_CUTOFF, 30);
    f.setByte(HP_CUTOFF, 40);
    f.instrument->noteOn(45, 100);
    f.render();
    // Both filters ran on the voice: their state moved from zero.
    const Voice& v = f.instrument->voices[0];
    EXPECT_NE(v.lowpass->lpStage4.lane[0], 0.0f);
    EXPECT_NE(v.highpass->hpOut1.lane[0], 0.0f);
}
