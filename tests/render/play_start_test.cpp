// Where listening starts and the line it shows: the forms a start takes,
// the song time each names, and the bar, clock and meter of the line.
#include <gtest/gtest.h>

#include "play_progress.h"
#include "play_start.h"

namespace {

// 137 beats per minute, as the loader computes a row.
const float ROW_137 = 1.0f / (float(137 * 4) * 0.0166666675f);

}  // namespace

TEST(PlayStart, ReadsBarsAndTimes) {
    const struct {
        const char* text;
        bool isBar;
        uint32_t bar;
        double seconds;
    } cases[] = {{"0", true, 0, 0},          {"32", true, 32, 0},       {"1000000", true, 1000000, 0},
                 {"1:05", false, 0, 65},     {"0:05.25", false, 0, 5.25}, {"12:00", false, 0, 720},
                 {"65s", false, 0, 65},      {"0.5s", false, 0, 0.5},   {"90.125s", false, 0, 90.125}};
    for (const auto& c : cases) {
        PlayStart start;
        ASSERT_TRUE(start.parse(c.text)) << c.text;
        EXPECT_EQ(start.isBar, c.isBar) << c.text;
        EXPECT_EQ(start.bar, c.bar) << c.text;
        EXPECT_EQ(start.seconds, c.seconds) << c.text;
    }
    for (const char* bad : {"", "-1", "+3", "1000001", "1:5", "1:60", "1:05:00", "1.5:00", ":30", "1:", "s",
                            "3.5", ".5s", "5.s", "1e3s", "0x10", "bar 3", "1:05s", "604801s"}) {
        PlayStart start;
        EXPECT_FALSE(start.parse(bad)) << bad;
    }
}

TEST(PlayStart, ABarStartsWhereTheLoaderPutsItsFirstRow) {
    PlayStart start;
    ASSERT_TRUE(start.parse("32"));
    // Row 512's events carry exactly this time.
    EXPECT_EQ(start.songTime(ROW_137), float(512) * ROW_137);
    ASSERT_TRUE(start.parse("56.5s"));
    EXPECT_EQ(start.songTime(ROW_137), 56.5f);
    EXPECT_EQ(start.describe(), "0:56.5");
}

TEST(PlayProgress, ShowsBarBeatClockAndMeter) {
    const struct {
        double seconds;
        uint32_t peak;
        const char* line;
    } cases[] = {
        {0.0, 0, "bar 0 of 4/4 beat 1  0:00.0 / 2:56.8  [........................] silent"},
        // Row 517 (bar 32, its sixth row: the second beat), full scale: clipping.
        {517.5 * ROW_137, 32767, "bar 32 of 4/4 beat 2  0:56.7 / 2:56.8  [########################]  -0.0 dB CLIP"},
        // Half scale is 6 dB down: 21 of 24 cells; 48 dB down and quieter is empty.
        {59.96, 16384, "bar 34 of 4/4 beat 1  1:00.0 / 2:56.8  [#####################...]  -6.0 dB"},
        {1.0, 129, "bar 0 of 4/4 beat 3  0:01.0 / 2:56.8  [........................] -48.1 dB"},
    };
    for (const auto& c : cases) EXPECT_EQ(progressLine(c.seconds, ROW_137, 176.8, c.peak), c.line) << c.seconds;
}

TEST(PlayProgress, FitsTheColumnsItIsGiven) {
    const struct {
        uint32_t columns;
        const char* line;
    } cases[] = {
        {80, "bar 34 of 4/4 beat 1  1:00.0 / 2:56.8  [#####################...]  -6.0 dB"},
        {57, "bar 34 of 4/4 beat 1  1:00.0 / 2:56.8  [######.]  -6.0 dB"},  // a narrower meter
        {52, "bar 34 of 4/4 beat 1  1:00.0 / 2:56.8   -6.0 dB"},  // too narrow for one
        {17, "bar 34 of 4/4 bea"},
    };
    for (const auto& c : cases) {
        std::string line = progressLine(59.96, ROW_137, 176.8, 16384, BarMap(), c.columns);
        EXPECT_EQ(line, c.line) << c.columns;
        EXPECT_LE(line.size(), c.columns);
    }
}

TEST(PlayProgress, CountsTheSourcesBarsAndBeats) {
    // Two bars of 12 rows (3/4), then bars of 16 from row 24; beats of 4.
    BarMap bars{{{0, 12, 4}, {24, 16, 4}}};
    const struct {
        uint64_t row;
        uint64_t bar;
        uint32_t beat;
        uint64_t barStart;
    } cases[] = {{0, 0, 1, 0},    {11, 0, 3, 0},   {12, 1, 1, 12}, {23, 1, 3, 12},
                 {24, 2, 1, 24},  {40, 3, 1, 40},  {61, 4, 2, 56}};
    for (const auto& c : cases) {
        uint64_t bar;
        uint32_t beat;
        bars.locate(c.row, bar, beat);
        EXPECT_EQ(bar, c.bar) << c.row;
        EXPECT_EQ(beat, c.beat) << c.row;
        EXPECT_EQ(bars.barStartRow(c.bar), c.barStart) << c.row;
    }
    PlayStart start;
    ASSERT_TRUE(start.parse("3"));
    EXPECT_EQ(start.songTime(ROW_137, bars), float(40) * ROW_137);
}

TEST(PlayProgress, NamesEachBarsMeter) {
    // A bar of 12 rows at 4 a beat, then bars of 14 (seven eighths).
    BarMap bars{{{0, 12, 4}, {24, 14, 4}}};
    const struct {
        uint64_t row;
        const char* place;
    } cases[] = {{0, "bar 0 of 3/4 beat 1 "}, {13, "bar 1 of 3/4 beat 1 "}, {38, "bar 3 of 7/8 beat 1 "}};
    for (const auto& c : cases) {
        std::string line = progressLine((double(c.row) + 0.5) * ROW_137, ROW_137, 176.8, 0, bars);
        EXPECT_EQ(line.rfind(c.place, 0), 0u) << line;
    }
}

TEST(BarMeter, IsTheWrittenOneOrTheShortestNoteThatFillsTheBar) {
    const struct {
        BarRun run;
        bool fits;
        uint32_t beats, unit;
    } cases[] = {{{0, 16, 4}, true, 4, 4},  {{0, 12, 4}, true, 3, 4},   {{0, 14, 4}, true, 7, 8},
                 {{0, 15, 4}, true, 15, 16}, {{0, 48, 12}, true, 4, 4}, {{0, 9, 12}, true, 3, 16},
                 {{0, 7, 3}, false, 0, 0},  {{0, 12, 4, {6, 3}}, true, 6, 8}};
    for (const auto& c : cases) {
        BarMeter meter = {0, 0};
        EXPECT_EQ(barMeter(c.run, meter), c.fits) << c.run.rowsPerBar << "/" << c.run.rowsPerBeat;
        if (!c.fits) continue;
        EXPECT_EQ(meter.beats, c.beats) << c.run.rowsPerBar;
        EXPECT_EQ(1u << meter.unitPower, c.unit) << c.run.rowsPerBar;
    }
}

TEST(PlayProgress, TheLeadInShowsTheStartNotTheBarBefore) {
    // The start's block begins up to a block before the start; until the
    // device plays past it, the start itself is shown.
    const double block = 512.0 / 44100.0;
    EXPECT_EQ(heardSeconds(10, 0, 10.5 * block), 10.5 * block);
    EXPECT_EQ(heardSeconds(10, 1, 10.5 * block), 11 * block);
    EXPECT_EQ(heardSeconds(0, 3, 0.0), 3 * block);
}
