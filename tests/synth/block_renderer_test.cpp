#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/chorus.h"
#include "effects/effect_registry.h"
#include "song/note_event.h"
#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/instrument.h"
#include "synth/param_id.h"

namespace {

const float BLOCK_SECONDS = 512.0f / 44100.0f;

NoteEvent& eventAt(Synth& s, uint32_t slot, uint32_t index) {
    return *s.eventLists[slot].at<NoteEvent>(index);
}

}  // namespace

TEST(BlockRenderer, NothingHappensWhileNotPlaying) {
    SynthFixture f;
    ImageInstrument i = audibleInstrument();
    i.events = {{0, 60, 100}};
    f.load(buildSongImage(120, {i}));
    EXPECT_EQ(f.block(), nullptr);
    EXPECT_EQ(f.synth->instruments[0]->voices[0].active, 0);
    f.synth->play();
    EXPECT_EQ(f.block(), f.synth->pcmBlock);
    EXPECT_EQ(f.synth->instruments[0]->voices[0].active, 1);
    f.synth->stop();
    float clock = f.synth->songTime;
    EXPECT_EQ(f.block(), nullptr);
    EXPECT_EQ(f.synth->songTime, clock);
}

TEST(BlockRenderer, AnEventAtWindowEndWaitsForTheNextBlock) {
    SynthFixture f;
    ImageInstrument i = audibleInstrument();
    i.events = {{1, 60, 100}, {1, 62, 100}};
    f.load(buildSongImage(120, {i}));
    Synth& s = *f.synth;
    eventAt(s, 0, 0).time = BLOCK_SECONDS;  // exactly the first window's end
    eventAt(s, 0, 1).time = BLOCK_SECONDS;
    s.play();
    f.block();
    EXPECT_EQ(s.songTime, BLOCK_SECONDS);
    EXPECT_EQ(s.instruments[0]->voices[0].active, 0);
    f.block();
    EXPECT_EQ(s.instruments[0]->voices[0].note, 60);
    EXPECT_EQ(s.instruments[0]->voices[1].note, 62);
    EXPECT_EQ(s.instruments[0]->voices[1].active, 1);
}

TEST(BlockRenderer, NoteZeroAndEmptySlotsAreIgnored) {
    SynthFixture f;
    ImageInstrument i = audibleInstrument();
    i.events = {{0, 0, 100}};
    f.load(buildSongImage(120, {i, audibleInstrument()}));
    Synth& s = *f.synth;
    Instrument* second = s.instruments[1];
    s.instruments[1] = nullptr;  // an instrument that could not be had
    EventList& list = s.eventLists[1];
    list.resize(1);
    eventAt(s, 1, 0) = {0.0f, 60, 100};
    s.play();
    EXPECT_NE(f.block(), nullptr);
    for (const Voice& v : s.instruments[0]->voices) EXPECT_EQ(v.active, 0);
    s.instruments[1] = second;
}

TEST(BlockRenderer, NoteOffThenNoteOnInOneWindow) {
    SynthFixture f;
    ImageInstrument i = audibleInstrument();
    i.events = {{0, 60, 100}, {4, 60, 0}, {4, 60, 100}};
    f.load(buildSongImage(120, {i}));
    Synth& s = *f.synth;
    s.play();
    while (s.songTime + BLOCK_SECONDS <= 0.5f) f.block();
    f.block();  // the block whose window holds row 4 (0.5 s)
    const Instrument& inst = *s.instruments[0];
    EXPECT_EQ(inst.voices[0].active, 0);  // released first ...
    EXPECT_EQ(inst.voices[0].sounding, 1);
    EXPECT_EQ(inst.voices[1].active, 1);  // ... so the new note takes an idle voice
    EXPECT_EQ(inst.voices[1].note, 60);
}

TEST(BlockRenderer, PlayRestartsTheClockWithoutSilencing) {
    SynthFixture f;
    ImageInstrument i = audibleInstrument();
    i.events = {{0, 60, 100}};
    f.load(buildSongImage(120, {i}));
    Synth& s = *f.synth;
    s.play();
    for (int b = 0; b < 10; ++b) f.block();
    s.play();
    EXPECT_EQ(s.songTime, 0.0f);
    f.block();
    EXPECT_EQ(s.instruments[0]->voices[0].active, 1);
    EXPECT_EQ(s.instruments[0]->voices[1].active, 1);  // the event at 0 fired again
}

TEST(InstrumentRender, TheChainSleepsAfter173SilentBlocksAndWakesWithANote) {
    SynthFixture f;
    ImageInstrument i = audibleInstrument();
    i.params[EFFECT_KIND_0] = 50;  // reverb
    i.events = {{0, 60, 100}, {1, 60, 0}, {400, 60, 100}};
    f.load(buildSongImage(120, {i}));
    Synth& s = *f.synth;
    const Instrument& inst = *s.instruments[0];
    s.play();
    // Play until every voice is idle and the output has been silent a while.
    int silentBlocks = 0;
    int blocks = 0;
    while (silentBlocks < 200 && blocks < 3000) {
        f.block();
        ++blocks;
        bool anyVoice = false;
        for (const Voice& v : inst.voices) anyVoice = anyVoice || !v.idle();
        silentBlocks = (!anyVoice && inst.silenceTime > 0.0f) ? silentBlocks + 1 : 0;
    }
    ASSERT_GE(inst.silenceTime, 2.0f);
    EXPECT_EQ(inst.effectKinds[0], EFFECT_REVERB);
    EXPECT_NE(inst.effectInstances[0], nullptr);
    float frozen = inst.silenceTime;
    f.block();
    EXPECT_GT(inst.silenceTime, frozen);  // still counting, chain asleep

    // The note at row 400 (50 s) resets the timer in its own block.
    while (s.songTime + BLOCK_SECONDS <= 50.0f) f.block();
    f.block();
    EXPECT_EQ(inst.silenceTime, 0.0f);
}

TEST(InstrumentRender, SilenceTimerCountsOnlyFromSilentBlocks) {
    SynthFixture f;
    ImageInstrument i = audibleInstrument();
    f.load(buildSongImage(120, {i}));
    Synth& s = *f.synth;
    const Instrument& inst = *s.instruments[0];
    s.play();
    for (int b = 0; b < 172; ++b) f.block();
    EXPECT_LT(inst.silenceTime, 2.0f);
    EXPECT_NEAR(inst.silenceTime, 172 * BLOCK_SECONDS, 1e-4f);
    f.block();
    EXPECT_GE(inst.silenceTime, 2.0f);
}

// Each synth draws from its own generator: the noise table first, then the
// chorus phases in slot order, whatever another synth in the process does.
TEST(BlockRenderer, EachSynthDrawsChorusPhasesFromItsOwnGenerator) {
    ImageInstrument i;
    i.params[EFFECT_KIND_0] = 30;  // a chorus; rate 0 keeps its phases where they were drawn
    std::vector<uint8_t> image = buildSongImage(120, {i, i});
    SynthFixture first, second;
    first.load(image);
    second.load(image);
    first.synth->play();
    second.synth->play();
    first.block();
    second.block();

    Random expected = {1};
    for (uint32_t k = 0; k < NOISE_TABLE_SIZE; ++k) expected.next();
    for (uint32_t slot = 0; slot < 2; ++slot) {
        auto* a = static_cast<const Chorus*>(first.synth->instruments[slot]->effectInstances[0]);
        auto* b = static_cast<const Chorus*>(second.synth->instruments[slot]->effectInstances[0]);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (uint32_t line = 0; line < CHORUS_LINES; ++line) {
            float draw = expected.nextUnit();
            EXPECT_EQ(a->phases[line], draw) << slot << " " << line;
            EXPECT_EQ(b->phases[line], draw) << slot << " " << line;
        }
    }
}

// Instruments rendered on several threads mix to the same bytes as on one,
// and the tap still sees the slots in order.
TEST(BlockRenderer, RenderThreadsChangeNoSample) {
    std::vector<ImageInstrument> instruments;
    for (uint8_t k = 0; k < 6; ++k) {
        ImageInstrument i = audibleInstrument();
        i.params[UNISON_COUNT] = uint8_t(20 * k);
        i.params[EFFECT_KIND_0] = uint8_t(10 * (k + 1));  // each kind once, the formant twice
        i.params[REVERB_WET] = 30;
        i.events = {{uint32_t(k), uint8_t(48 + 5 * k), 100}, {uint32_t(20 + k), uint8_t(48 + 5 * k), 0}};
        instruments.push_back(i);
    }
    std::vector<uint8_t> image = buildSongImage(240, instruments);
    struct TapOrder {
        std::vector<uint32_t> slots;
        static void record(void* context, uint32_t slot, StereoBuffer) {
            static_cast<TapOrder*>(context)->slots.push_back(slot);
        }
    };
    std::vector<int16_t> pcm[2];
    TapOrder taps[2];
    for (int run = 0; run < 2; ++run) {
        SynthFixture f;
        f.load(image);
        f.synth->setRenderThreads(run == 0 ? 1 : 3);
        f.synth->instrumentTap = TapOrder::record;
        f.synth->instrumentTapContext = &taps[run];
        f.synth->play();
        for (int b = 0; b < 200; ++b) {
            const int16_t* block = f.block();
            pcm[run].insert(pcm[run].end(), block, block + 2 * BLOCK_FRAMES);
        }
        f.synth->setRenderThreads(1);
    }
    EXPECT_TRUE(pcm[0] == pcm[1]);
    EXPECT_EQ(taps[0].slots, taps[1].slots);
    ASSERT_EQ(taps[1].slots.size(), 6u * 200u);
    for (size_t n = 0; n < taps[1].slots.size(); ++n) ASSERT_EQ(taps[1].slots[n], n % 6);
}

// Stretches rendered ahead of the mix, on as many threads as there are
// instruments and more, give the bytes and tap order of blocks one by one;
// the chorus in the song draws from the generator on the first block, and
// notes start and stop across stretch boundaries. A sink that says stop
// gets no more blocks, and the clock stops with it.
TEST(BlockRenderer, RenderThreadsAheadChangeNoSample) {
    std::vector<ImageInstrument> instruments;
    for (uint8_t k = 0; k < 6; ++k) {
        ImageInstrument i = audibleInstrument();
        i.params[UNISON_COUNT] = uint8_t(20 * k);
        i.params[EFFECT_KIND_0] = uint8_t(10 * (k + 1));
        i.params[REVERB_WET] = 30;
        for (uint32_t beat = 0; beat < 12; beat += 3) {
            i.events.push_back({beat * 8 + k, uint8_t(48 + 5 * k + beat), 100});
            i.events.push_back({beat * 8 + k + 5 + 3 * k, uint8_t(48 + 5 * k + beat), 0});
        }
        instruments.push_back(i);
    }
    std::vector<uint8_t> image = buildSongImage(240, instruments);
    struct Capture {
        std::vector<int16_t> pcm;
        std::vector<uint32_t> taps;
        uint32_t stopAfter = ~0u;
        static void tap(void* context, uint32_t slot, StereoBuffer) {
            static_cast<Capture*>(context)->taps.push_back(slot);
        }
        static bool sink(void* context, const int16_t* pcm, StereoBuffer) {
            Capture& c = *static_cast<Capture*>(context);
            c.pcm.insert(c.pcm.end(), pcm, pcm + 2 * BLOCK_FRAMES);
            return c.pcm.size() / (2 * BLOCK_FRAMES) < c.stopAfter;
        }
    };
    const uint32_t BLOCKS = 230;
    Capture oneByOne;
    {
        SynthFixture f;
        f.load(image);
        f.synth->instrumentTap = Capture::tap;
        f.synth->instrumentTapContext = &oneByOne;
        f.synth->play();
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            const int16_t* block = f.block();
            oneByOne.pcm.insert(oneByOne.pcm.end(), block, block + 2 * BLOCK_FRAMES);
        }
    }
    for (uint32_t threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        SynthFixture f;
        f.load(image);
        f.synth->setRenderThreads(threads);
        Capture ahead;
        f.synth->instrumentTap = Capture::tap;
        f.synth->instrumentTapContext = &ahead;
        EXPECT_EQ(f.synth->renderBlocks(BLOCKS, Capture::sink, &ahead), 0u);  // not playing yet
        f.synth->play();
        EXPECT_EQ(f.synth->renderBlocks(BLOCKS, Capture::sink, &ahead), BLOCKS);
        EXPECT_TRUE(ahead.pcm == oneByOne.pcm);
        EXPECT_EQ(ahead.taps, oneByOne.taps);

        // A sink that stops mid-stretch, and one that stops on a stretch's
        // last block (the first block renders alone, then a whole stretch).
        for (uint32_t stopAt : {45u, 1u + AHEAD_BLOCKS}) {
            SCOPED_TRACE(stopAt);
            SynthFixture g;
            g.load(image);
            g.synth->setRenderThreads(threads);
            g.synth->play();
            Capture stopping;
            stopping.stopAfter = stopAt;
            EXPECT_EQ(g.synth->renderBlocks(BLOCKS, Capture::sink, &stopping), stopAt);
            ASSERT_EQ(stopping.pcm.size(), stopAt * 2 * BLOCK_FRAMES);
            EXPECT_TRUE(std::equal(stopping.pcm.begin(), stopping.pcm.end(), oneByOne.pcm.begin()));
            float clock = 0.0f;
            for (uint32_t b = 0; b < stopAt; ++b) clock = clock + BLOCK_SECONDS;
            EXPECT_EQ(g.synth->songTime, clock);
            g.synth->setRenderThreads(1);
        }
        f.synth->setRenderThreads(1);
    }
}

// The window scan finds the one event inside the first block wherever it
// sits in the list, past times that are NaN, at the window's end or before
// its start.
TEST(BlockRenderer, TheEventInTheWindowIsFoundAtEveryPositionInTheList) {
    const float outside[] = {std::nanf(""), BLOCK_SECONDS, -1e-6f, 1e9f, 5.0f};
    for (uint32_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        ImageInstrument i = audibleInstrument();
        for (uint8_t e = 0; e < 9; ++e) i.events.push_back({100, uint8_t(60 + e), 100});
        SynthFixture f;
        f.load(buildSongImage(120, {i}));
        Synth& s = *f.synth;
        for (uint32_t e = 0; e < 9; ++e) eventAt(s, 0, e).time = outside[e % 5];
        eventAt(s, 0, k).time = k % 2 ? 0.0f : BLOCK_SECONDS * 0.5f;
        s.play();
        f.block();
        EXPECT_EQ(s.instruments[0]->voices[0].active, 1);
        EXPECT_EQ(s.instruments[0]->voices[0].note, int32_t(60 + k));
        EXPECT_EQ(s.instruments[0]->voices[1].active, 0);
    }
}
