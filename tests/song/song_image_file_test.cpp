// The image reader and writer: byte layout, round trips and the records
// that do not fit the format.
#include <gtest/gtest.h>

#include "song/song_image.h"
#include "song/song_image_file.h"

TEST(SongImageFile, WritesTheLayoutByteForByte) {
    SongImageFile file;
    file.tempo = 0x0102;
    file.instruments.resize(2);
    file.instruments[0].params[0] = 7;
    file.instruments[0].params[PARAM_COUNT - 1] = 255;
    file.instruments[1].events = {{3, 60, 100}, {3, 64, 90}, {70000, 60, 0}};
    std::vector<uint8_t> bytes;
    std::string error;
    // Row 70000 cannot be reached from row 3 in one 16-bit step; 65538 below gives exactly 65535.
    ASSERT_FALSE(file.write(bytes, error));  // a step of 69,997 rows
    file.instruments[1].events[2].row = 65538;
    ASSERT_TRUE(file.write(bytes, error)) << error;

    // Instrument count, tempo 0x0102 as 2, 1, then one event count per instrument, then "INST" and
    // each instrument's parameters, zero except those set.
    std::vector<uint8_t> expected = {2, 0, 2, 1, 0, 0, 3, 0, 'I', 'N', 'S', 'T'};
    std::vector<uint8_t> params(2 * PARAM_COUNT, 0);
    params[0] = 7;
    params[PARAM_COUNT - 1] = 255;
    expected.insert(expected.end(), params.begin(), params.end());
    // Steps from row 0: 3, 0, then 0xFFFF; then the notes 60, 64, 60 and the velocities 100, 90,
    // 0.
    const std::vector<uint8_t> events = {'S', 'O', 'N', 'G', 3, 0, 0, 0, 0xFF, 0xFF, 60, 64, 60,
                                         100, 90, 0, 'E', 'N', 'D', 'S'};
    expected.insert(expected.end(), events.begin(), events.end());
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), songImageLength(2, 3));
    EXPECT_EQ(file.lastRow(), 65538u);
}

TEST(SongImageFile, TheEmbeddedPieceReadsAndWritesBackIdentically) {
    SongImageFile file;
    std::string error, warnings;
    ASSERT_TRUE(file.parse(SONG_IMAGE, SONG_IMAGE_BYTES, error, &warnings)) << error;
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(file.tempo, 137);
    ASSERT_EQ(file.instruments.size(), 16u);
    EXPECT_EQ(file.instruments[7].events.size(), 2056u);
    EXPECT_EQ(file.lastRow(), 1523u);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(file.write(bytes, error)) << error;
    EXPECT_EQ(bytes, std::vector<uint8_t>(SONG_IMAGE, SONG_IMAGE + SONG_IMAGE_BYTES));
}

// 32 instruments of 65535 events: 4 header bytes, 64 for the counts, 12 for the tags, 3520 for
// parameters and 4 bytes per event for 2,097,120 events make 8,392,080. Every event sits on row
// 65535, so the first step is 65535 and the rest are 0.
TEST(SongImageFile, TheLargestImageFitsTheStatedLimit) {
    SongImageFile file;
    file.instruments.resize(MAX_INSTRUMENTS);
    for (SongImageInstrument& instrument : file.instruments) {
        instrument.events.assign(SONG_IMAGE_MAX_EVENTS, SongImageEvent{65535, 1, 1});
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(file.write(bytes, error)) << error;
    EXPECT_EQ(bytes.size(), SONG_IMAGE_MAX_BYTES);
    EXPECT_EQ(SONG_IMAGE_MAX_BYTES, 8392080u);
    SongImageFile back;
    ASSERT_TRUE(back.parse(bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(back.instruments[31].events.back().row, 65535u);
}

// One case for each limit: instrument count, events per instrument, rows that go backwards, and a
// first step from row 0 wider than 16 bits.
TEST(SongImageFile, RefusesWhatTheFormatCannotHold) {
    const struct {
        uint32_t instruments;
        uint32_t events;
        uint32_t firstRow, secondRow;
        const char* fault;
    } cases[] = {
        {33, 0, 0, 0, "33 instruments, at most 32"},
        {1, 65536, 0, 0, "65536 events, at most 65535"},
        {1, 2, 5, 4, "from row 5 to row 4"},
        {1, 2, 65536, 65536, "from row 0 to row 65536"},
    };
    for (const auto& c : cases) {
        SongImageFile file;
        file.instruments.resize(c.instruments);
        std::vector<SongImageEvent>& events = file.instruments[0].events;
        events.assign(c.events, SongImageEvent{0, 60, 100});
        if (c.events == 2) events = {{c.firstRow, 60, 100}, {c.secondRow, 60, 0}};
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(file.write(bytes, error)) << c.fault;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

TEST(SongImageFile, ReadsOnlyCheckedImages) {
    // One instrument with one event: 6 header bytes, 12 tag bytes, 110 parameters and 4 event
    // bytes make the 132 promised.
    const uint8_t truncated[] = {1, 0, 120, 0, 1, 0};
    SongImageFile file;
    std::string error;
    EXPECT_FALSE(file.parse(truncated, sizeof truncated, error));
    EXPECT_EQ(error, "truncated: the header promises 132 bytes, the file has 6");
}
