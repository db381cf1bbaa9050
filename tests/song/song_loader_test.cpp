/*
 * Tests loading song images into a Synth through SynthFixture, and the image check run before it.
 * Rows become event times from the tempo, byte parameters are divided by 100, and each instrument
 * slot gets its own event list. A later load replaces every slot of an earlier one. checkSongImage
 * separates faults, such as wrong lengths and too many instruments, from warnings, such as
 * trailing bytes and bad tags. BitReader's byte order and bit order are checked first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "song/bit_reader.h"
#include "song/note_event.h"
#include "song/song_image.h"
#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/instrument.h"

namespace {

const NoteEvent& eventOf(Synth& synth, uint32_t slot, uint32_t index) {
    return *synth.eventLists[slot].at<NoteEvent>(index);
}

ImageInstrument instrumentWith(std::vector<ImageEvent> events) {
    ImageInstrument instrument;
    instrument.events = std::move(events);
    return instrument;
}

}  // namespace

TEST(BitReader, ReadsLittleEndianLeastSignificantBitFirst) {
    const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xA5};
    BitReader reader;
    ASSERT_TRUE(reader.init(bytes, sizeof bytes));
    EXPECT_EQ(reader.readU16(), 0x1234u);
    EXPECT_EQ(reader.readU32(), 0x12345678u);
    EXPECT_EQ(reader.readBit(), 1u);  // 0xA5 = 1010 0101, lowest bit first
    EXPECT_EQ(reader.readBit(), 0u);
    // Bits 2 to 4 of 0xA5 are 1, 0, 0, read lowest first as 1; bits 5 to 7 are 1, 0, 1, giving 5.
    EXPECT_EQ(reader.readBits(3), 0x1u);
    EXPECT_EQ(reader.readBits(3), 0x5u);
    EXPECT_EQ(reader.readU8(), 0u);  // past the end: zeros
    reader.release();
}

TEST(SongLoader, RowDurationsFromTheTempo) {
    const struct {
        uint16_t tempo;
        float rowDuration;
    } cases[] = {{137, 0.109489039f}, {120, 0.125f}, {60, 0.25f}};
    for (const auto& c : cases) {
        SynthFixture f;
        f.load(buildSongImage(c.tempo, {instrumentWith({{0, 60, 100}, {1, 60, 0}})}));
        EXPECT_EQ(f.synth->bpm, c.tempo);
        EXPECT_EQ(eventOf(*f.synth, 0, 0).time, 0.0f);
        EXPECT_EQ(eventOf(*f.synth, 0, 1).time, c.rowDuration) << c.tempo;
    }
}

// With tempo 0 a row is infinitely long: row 0 gives 0 × ∞ = NaN and row 4 gives ∞.
TEST(SongLoader, TempoZeroGivesTimesThatNeverPlay) {
    SynthFixture f;
    f.load(buildSongImage(0, {instrumentWith({{0, 60, 100}, {4, 60, 0}})}));
    EXPECT_TRUE(std::isnan(eventOf(*f.synth, 0, 0).time));
    EXPECT_TRUE(std::isinf(eventOf(*f.synth, 0, 1).time));
}

TEST(SongLoader, ParametersEventsAndEmptyInstruments) {
    ImageInstrument first = instrumentWith({{2, 60, 100}, {2, 64, 90}, {6, 60, 0}, {6, 64, 0}});
    first.params[0] = 100;
    first.params[1] = 33;
    first.params[109] = 255;
    ImageInstrument empty;
    // A lone note-on with note 0 still loads as one event.
    ImageInstrument third = instrumentWith({{0, 0, 5}});
    SynthFixture f;
    f.load(buildSongImage(137, {first, empty, third}));
    Synth& s = *f.synth;
    EXPECT_EQ(s.instrumentCount, 3u);
    ASSERT_NE(s.instruments[0], nullptr);
    // Each parameter byte is divided by 100: 100 → 1.0, 33 → 0.33 (stored as the nearest float),
    // 255 → 2.55.
    EXPECT_EQ(s.instruments[0]->params[0], 1.0f);
    EXPECT_EQ(s.instruments[0]->params[1], 0.329999983f);
    EXPECT_EQ(s.instruments[0]->params[109], 2.55f);
    // Only three instruments were loaded, so slot 3 stays empty.
    EXPECT_EQ(s.instruments[3], nullptr);
    EXPECT_EQ(s.eventLists[0].count, 4u);
    EXPECT_EQ(s.eventLists[1].count, 0u);
    EXPECT_EQ(s.eventLists[2].count, 1u);
    // Events on the same row have bit-identical times.
    EXPECT_EQ(eventOf(s, 0, 0).time, eventOf(s, 0, 1).time);
    // An event's time is its row times the row length: 6 × 0.109489039.
    EXPECT_EQ(eventOf(s, 0, 2).time, float(6) * 0.109489039f);
    EXPECT_EQ(eventOf(s, 0, 1).note, 64);
    EXPECT_EQ(eventOf(s, 0, 1).velocity, 90);
    EXPECT_EQ(eventOf(s, 0, 3).velocity, 0);
    EXPECT_EQ(eventOf(s, 2, 0).note, 0);
}

TEST(SongLoader, TagBytesAreNotCompared) {
    std::vector<uint8_t> image = buildSongImage(120, {instrumentWith({{3, 60, 100}})});
    std::vector<uint8_t> odd = image;
    // Offsets 6, 120 and the last four bytes hold the "INST", "SONG" and "ENDS" tags.
    for (size_t offset : {size_t(6), size_t(6 + 4 + 110), odd.size() - 4}) {
        for (size_t k = 0; k < 4; ++k) odd[offset + k] = 'x';
    }
    SynthFixture a, b;
    a.load(image);
    b.load(odd);
    EXPECT_EQ(eventOf(*a.synth, 0, 0).time, eventOf(*b.synth, 0, 0).time);
    // Row 3 at 120 beats per minute: 3 × 0.125 = 0.375.
    EXPECT_EQ(eventOf(*b.synth, 0, 0).time, 0.375f);
}

TEST(SongLoader, ASecondLoadReplacesTheFirst) {
    SynthFixture f;
    f.load(buildSongImage(120, {instrumentWith({{0, 60, 1}}), instrumentWith({{0, 61, 1}})}));
    // The second image has one instrument, so slot 1's instrument and events from the first load
    // must be gone.
    f.load(buildSongImage(120, {instrumentWith({{0, 62, 1}, {1, 62, 0}})}));
    EXPECT_EQ(f.synth->instrumentCount, 1u);
    EXPECT_EQ(f.synth->instruments[1], nullptr);
    EXPECT_EQ(f.synth->eventLists[1].count, 0u);
    EXPECT_EQ(f.synth->eventLists[0].count, 2u);
    EXPECT_EQ(eventOf(*f.synth, 0, 0).note, 62);
}

TEST(SongImageCheck, FaultsAndWarnings) {
    std::vector<uint8_t> good = buildSongImage(120, {instrumentWith({{0, 60, 100}, {1, 60, 0}})});
    EXPECT_TRUE(checkSongImage(good.data(), good.size()).ok);
    EXPECT_EQ(songImageLength(1, 2), good.size());

    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    SongImageCheck truncated = checkSongImage(shorter.data(), shorter.size());
    EXPECT_FALSE(truncated.ok);
    // One instrument with two events needs 6 + 12 + 110 + 8 = 136 bytes.
    EXPECT_EQ(truncated.error, "truncated: the header promises 136 bytes, the file has 135");

    std::vector<uint8_t> tooMany = good;
    // The first byte is the instrument count's low byte; 33 exceeds the limit of 32.
    tooMany[0] = 33;
    EXPECT_FALSE(checkSongImage(tooMany.data(), tooMany.size()).ok);
    // Three bytes cannot hold the header.
    EXPECT_FALSE(checkSongImage(good.data(), 3).ok);

    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    SongImageCheck trailing = checkSongImage(longer.data(), longer.size());
    // Bytes past the end tag are only a warning.
    EXPECT_TRUE(trailing.ok);
    EXPECT_NE(trailing.warnings.find("1 byte(s) after the end tag"), std::string::npos);

    std::vector<uint8_t> badTag = good;
    badTag[6] = 'X';
    // A wrong tag byte is warned about, naming the tag expected, and the image still counts as
    // valid.
    SongImageCheck tagged = checkSongImage(badTag.data(), badTag.size());
    EXPECT_TRUE(tagged.ok);
    EXPECT_NE(tagged.warnings.find("\"INST\""), std::string::npos);
}

TEST(SongImage, TheEmbeddedImageIsWellFormed) {
    SongImageCheck check = checkSongImage(SONG_IMAGE, SONG_IMAGE_BYTES);
    EXPECT_TRUE(check.ok) << check.error;
    EXPECT_EQ(check.warnings, "");
}
