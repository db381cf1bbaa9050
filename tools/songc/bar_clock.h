// Where a playing song's bars begin, in blocks: the song clock at each
// block's start, summed as the block renderer sums it, and the bar lines
// found on it. A switch at a bar line is made at the start of the block
// that holds the line, the same block in every program that switches.
#pragma once
#include <cstdint>
#include <vector>

#include "bar_map.h"

struct Synth;

struct BarClock {
    std::vector<float> blockStarts;  // grows as far as it is asked

    // The time a bar starts, as a start at the bar puts it: its first row
    // in single precision.
    static float barTime(const BarMap& bars, float rowDuration, uint64_t bar);
    // The first block whose end lies past the time.
    uint64_t blockHolding(const Synth& synth, float time);
    // The block of the first bar line at or after block `from`, and its bar.
    uint64_t nextBarBlock(const Synth& synth, const BarMap& bars, float rowDuration, uint64_t from, uint64_t& bar);
};
