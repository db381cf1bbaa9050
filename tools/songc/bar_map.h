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
};

// The runs of a source's sections, before any is expanded.
std::vector<BarRun> barRunsOf(const PieceSource& source);
