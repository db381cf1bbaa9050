/*
 * Checks that switching a playing song to a new song image is exact at the chosen block. The old
 * image plays, and halfway to the switch a SongSwitch is begun from the old song's print and
 * rendered ahead to the switch block, then offered. takeOver is asked at every block and must
 * succeed only at that block. Output before it must equal the old song's own render and output
 * after it the new song's, while keptFrom and changedCount must show which old slots carried on.
 * Further tests cover chorus draws, a missed or withdrawn offer, and muted slots.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/param_id.h"
#include "synth/song_switch.h"

namespace {

// The switch falls at block 40 of 70, and preparation starts at block 20 (SWITCH_BLOCK / 2).
const uint32_t SWITCH_BLOCK = 40;
const uint32_t BLOCKS = 70;
const uint8_t CHORUS_BYTE = 30;
const uint8_t REVERB_BYTE = 50;

// An audible instrument on `note` with the given first effect byte, fixed chorus settings and five
// events on `note` and the notes 3 and 7 above it.
ImageInstrument playing(uint8_t note, uint8_t firstEffect = 0) {
    ImageInstrument i = audibleInstrument();
    i.params[EFFECT_KIND_0] = firstEffect;
    i.params[CHORUS_RATE] = 60;
    i.params[CHORUS_DEPTH] = 70;
    i.params[CHORUS_FEEDBACK] = 40;
    i.events = {{0, note, 100}, {2, note, 0}, {3, uint8_t(note + 7), 90}, {5, note, 80}, {7, uint8_t(note + 3), 100}};
    return i;
}

// The 16-bit samples of `blocks` blocks of the image from its start.
std::vector<int16_t> render(const std::vector<uint8_t>& image, uint32_t blocks) {
    // Each call builds its own fixture, so renders of different images start from the same fresh
    // state.
    SynthFixture f;
    f.load(image);
    f.synth->play();
    std::vector<int16_t> out;
    for (uint32_t b = 0; b < blocks; ++b) {
        const int16_t* pcm = f.block();
        out.insert(out.end(), pcm, pcm + 2 * BLOCK_FRAMES);
    }
    return out;
}

struct Switched {
    std::vector<int16_t> samples;
    int32_t keptFrom[MAX_INSTRUMENTS];
    uint32_t changedCount;
};

// Plays `before`, switches to `after` at SWITCH_BLOCK, plays on to BLOCKS.
Switched renderSwitched(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    Switched result;
    SynthFixture f;
    f.load(before);
    SongPrint print;
    // settleOpeningEffects fills `print` before play. The switch is later begun from this print
    // and the master volume.
    settleOpeningEffects(*f.synth, print);
    f.synth->play();
    SongSwitch change;
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        if (b == SWITCH_BLOCK / 2) {
            EXPECT_TRUE(change.begin(print, f.synth->masterVolume, after.data(), uint32_t(after.size())));
            EXPECT_TRUE(change.renderTo(SWITCH_BLOCK, 2));
            change.offerAt(SWITCH_BLOCK);
        }
        // takeOver is asked before the block is rendered, so the switch block itself already comes
        // from the new song. It must return true at block 40 only.
        EXPECT_EQ(change.takeOver(*f.synth, b), b == SWITCH_BLOCK);
        const int16_t* pcm = f.block();
        result.samples.insert(result.samples.end(), pcm, pcm + 2 * BLOCK_FRAMES);
    }
    // The whole keptFrom array is copied, but only the first kept.size() entries are checked.
    std::memcpy(result.keptFrom, change.keptFrom, sizeof result.keptFrom);
    result.changedCount = change.changedCount;
    return result;
}

struct SwitchCase {
    const char* name;
    std::vector<ImageInstrument> before, after;
    uint16_t tempoBefore, tempoAfter;
    // Per slot of the new song: the old slot it keeps, or NOT_KEPT.
    std::vector<int32_t> kept;
};

std::vector<SwitchCase> switchCases() {
    ImageInstrument louder = playing(60);
    louder.params[VOLUME] = 60;
    ImageInstrument moved = playing(64);
    // events[2] is the third event, the one on note + 7 at the third event's time. Moving it to
    // note 72 changes the second instrument.
    moved.events[2].note = 72;  // starts before the switch and rings on past it
    ImageInstrument reverbFirst = playing(60, REVERB_BYTE);
    return {
        {"a parameter of one instrument", {playing(60), playing(64)}, {louder, playing(64)}, 120, 120, {NOT_KEPT, 1}},
        {"a note of one instrument", {playing(60), playing(64)}, {playing(60), moved}, 120, 120, {0, NOT_KEPT}},
        // An instrument without a chorus draws nothing: the others move up a slot and keep running.
        {"an instrument added before the others", {playing(60, CHORUS_BYTE), playing(64)},
         {playing(48), playing(60, CHORUS_BYTE), playing(64)}, 120, 120, {NOT_KEPT, 0, 1}},
        // One with a chorus moves the draws of every chorus after it.
        {"a chorus added before a chorus", {playing(60, CHORUS_BYTE), playing(64)},
         {playing(48, CHORUS_BYTE), playing(60, CHORUS_BYTE), playing(64)}, 120, 120, {NOT_KEPT, NOT_KEPT, 1}},
        // The first slot's chorus becomes a reverb: the second instrument's
        // chorus now draws what the first one drew.
        {"a slot whose effect kind changed",
         {playing(60, CHORUS_BYTE), playing(64, CHORUS_BYTE), playing(67)},
         {reverbFirst, playing(64, CHORUS_BYTE), playing(67)}, 120, 120, {NOT_KEPT, NOT_KEPT, 2}},
        {"a tempo change", {playing(60), playing(64)}, {playing(60), playing(64)}, 120, 126, {NOT_KEPT, NOT_KEPT}},
        {"an instrument removed", {playing(60), playing(64), playing(67)}, {playing(60), playing(67)}, 120, 120,
         {0, 2}},
    };
}

}  // namespace

TEST(SongSwitch, FromTheSwitchTheOutputIsTheNewSongsOwn) {
    for (const SwitchCase& c : switchCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = buildSongImage(c.tempoBefore, c.before);
        const std::vector<uint8_t> after = buildSongImage(c.tempoAfter, c.after);
        const std::vector<int16_t> old = render(before, BLOCKS);
        const std::vector<int16_t> fresh = render(after, BLOCKS);
        const Switched switched = renderSwitched(before, after);
        // Sample offset of block 40 with two interleaved channels. The ASSERT_NE stops a case in
        // which the two songs sound alike, since the equality checks below would then pass without
        // testing the switch.
        const size_t at = size_t(SWITCH_BLOCK) * 2 * BLOCK_FRAMES;
        ASSERT_NE(std::vector<int16_t>(old.begin() + at, old.end()), std::vector<int16_t>(fresh.begin() + at, fresh.end()))
            << "the change is not heard";
        EXPECT_TRUE(std::equal(old.begin(), old.begin() + at, switched.samples.begin()));
        EXPECT_TRUE(std::equal(fresh.begin() + at, fresh.end(), switched.samples.begin() + at));
        uint32_t changed = 0;
        for (size_t k = 0; k < c.kept.size(); ++k) {
            EXPECT_EQ(switched.keptFrom[k], c.kept[k]) << "slot " << k;
            // changedCount must equal the number of new slots that keep nothing.
            changed += c.kept[k] == NOT_KEPT;
        }
        EXPECT_EQ(switched.changedCount, changed);
    }
}

// Kept by mistake, an instrument whose chorus draws moved would be heard:
// the chorus phases are what the exactness check above rests on.
TEST(SongSwitch, ChorusPhasesDependOnTheDrawsBefore) {
    // Three 30-block renders in which the second instrument's chorus is the same and only the
    // first instrument's effect differs: none, chorus or reverb.
    const std::vector<int16_t> alone = render(buildSongImage(120, {playing(48), playing(60, CHORUS_BYTE)}), 30);
    const std::vector<int16_t> after =
        render(buildSongImage(120, {playing(48, CHORUS_BYTE), playing(60, CHORUS_BYTE)}), 30);
    const std::vector<int16_t> second =
        render(buildSongImage(120, {playing(48, REVERB_BYTE), playing(60, CHORUS_BYTE)}), 30);
    EXPECT_NE(alone, second);
    EXPECT_NE(alone, after);
}

// The offer is for block 4 but takeOver is first asked at 5, so the switch is missed and its stage
// reads SWITCH_MISSED. A fresh offer for block 8 can still be withdrawn, after which takeOver at 8
// refuses.
TEST(SongSwitch, AnOfferForABlockPassedIsMissed) {
    const std::vector<uint8_t> image = buildSongImage(120, {playing(60)});
    SynthFixture f;
    f.load(image);
    SongPrint print;
    settleOpeningEffects(*f.synth, print);
    f.synth->play();
    SongSwitch change;
    ASSERT_TRUE(change.begin(print, f.synth->masterVolume, image.data(), uint32_t(image.size()), true));
    ASSERT_TRUE(change.renderTo(4, 1));
    change.offerAt(4);
    EXPECT_FALSE(change.takeOver(*f.synth, 5));
    EXPECT_EQ(change.stage.load(), SWITCH_MISSED);
    ASSERT_TRUE(change.renderTo(8, 1));
    change.offerAt(8);
    EXPECT_TRUE(change.withdraw());
    EXPECT_FALSE(change.takeOver(*f.synth, 8));
}

// A muted instrument still renders: unmuted again, the mix is the full song's.
TEST(MutedSlots, MutingChangesOnlyTheMix) {
    const std::vector<ImageInstrument> both = {playing(60), playing(64)};
    const std::vector<int16_t> full = render(buildSongImage(120, both), BLOCKS);
    const std::vector<int16_t> first = render(buildSongImage(120, {playing(60)}), BLOCKS);
    std::vector<int16_t> muted;
    {
        SynthFixture f;
        f.load(buildSongImage(120, both));
        f.synth->play();
        // Bit 1 mutes slot 1. Until block 40 the output must equal slot 0's song alone, and once
        // the mask is cleared at 40 it must equal the full song. This holds only if the muted slot
        // kept rendering the whole time.
        f.synth->mutedSlots.store(1u << 1);
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            if (b == SWITCH_BLOCK) f.synth->mutedSlots.store(0);
            const int16_t* pcm = f.block();
            muted.insert(muted.end(), pcm, pcm + 2 * BLOCK_FRAMES);
        }
    }
    const size_t at = size_t(SWITCH_BLOCK) * 2 * BLOCK_FRAMES;
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + at, muted.begin()));
    EXPECT_TRUE(std::equal(full.begin() + at, full.end(), muted.begin() + at));
}
