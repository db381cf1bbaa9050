// Bars and beats of a song. A source's sections lay out runs of bars of
// one length; an image holds no bars, and its bars are 16 rows with beats
// of 4. "--from BAR", the progress line and the messages count with it.
#pragma once
#include <cstdint>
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

// A bar's time signature: `beats` notes of 1 / 2^unitPower (3/4, 7/8).
struct BarMeter {
    uint32_t beats;
    uint32_t unitPower;
};

// The meter of a run's bars, over the shortest note from a quarter down to a
// 32nd that fills them whole (a bar of 12 sixteenths is 3/4, of 14 is 7/8).
// False when none does (a bar of 7 rows on a beat of 3). A bar's rows say
// how long it is, not how it is felt: 6/8 reads as 3/4.
bool barMeter(const BarRun& run, BarMeter& meter);

// The runs of a source's sections, before any is expanded.
std::vector<BarRun> barRunsOf(const PieceSource& source);
