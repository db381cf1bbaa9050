// Bars and beats of a song. A source's sections lay out runs of bars of
// one length; an image holds no bars, and its bars are 16 rows with beats
// of 4. "--from BAR", the progress line and the messages count with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "piece_events.h"

struct BarMap {
    std::vector<BarRun> runs;  // by start row; empty: an image's bars

    // The first row of a bar (bars count from 0); bars past the last
    // section keep the last section's length.
    uint64_t barStartRow(uint64_t bar) const;
    // The bar (from 0) and beat (from 1) a row falls in.
    void locate(uint64_t row, uint64_t& bar, uint32_t& beat) const;
    // The run of bars a row falls in.
    BarRun runAt(uint64_t row) const;
};

// The meter of a run's bars: the one written ("bar 12 6/8"), or else the
// shortest note from a quarter down to a 32nd that fills them whole (a bar
// of 12 sixteenths is 3/4, of 14 is 7/8). False when none does (a bar of 7
// rows on a beat of 3).
bool barMeter(const BarRun& run, BarMeter& meter);

// "6/8": 1 to 255 beats of a whole, half, quarter ... 32nd note.
bool parseMeter(const std::string& text, BarMeter& meter);
// Whether bars of rowsPerBar rows hold the meter whole, a quarter being
// rowsPerBeat rows (6/8 at 4 rows a beat is 12 rows).
bool meterFillsBar(const BarMeter& meter, uint32_t rowsPerBar, uint32_t rowsPerBeat);

// The runs of a source's sections, before any is expanded.
std::vector<BarRun> barRunsOf(const PieceSource& source);
