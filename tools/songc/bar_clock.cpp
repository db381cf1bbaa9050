/*
 * Maps bar lines to blocks on block start times grown only as far as asked: blockHolding appends
 * the synth's next start until one lies past the time, then binary-searches, and nextBarBlock
 * tries bars from block `from`'s own bar on.
 */
#include "bar_clock.h"

#include "synth/synth.h"

float BarClock::barTime(const BarMap& bars, float rowDuration, uint64_t bar) {
    return float(bars.barStartRow(bar)) * rowDuration;
}

uint64_t BarClock::blockHolding(const Synth& synth, float time) {
    if (blockStarts.empty()) blockStarts.push_back(0.0f);
    while (!(blockStarts.back() > time)) blockStarts.push_back(synth.nextBlockStart(blockStarts.back()));
    uint64_t low = 0, high = blockStarts.size() - 1;
    while (low + 1 < high) {
        const uint64_t middle = (low + high) / 2;
        if (blockStarts[middle] > time) high = middle;
        else low = middle;
    }
    return blockStarts[low] > time ? 0 : low;
}

uint64_t BarClock::nextBarBlock(const Synth& synth, const BarMap& bars, float rowDuration, uint64_t from,
                                uint64_t& bar) {
    while (blockStarts.size() <= from) {
        blockStarts.push_back(blockStarts.empty() ? 0.0f : synth.nextBlockStart(blockStarts.back()));
    }
    uint32_t beat;
    // That bar's line may lie before the block, so later bars are tried until one lands at or
    // after it.
    bars.locate(uint64_t(double(blockStarts[from]) / double(rowDuration)), bar, beat);
    for (;; ++bar) {
        const uint64_t block = blockHolding(synth, barTime(bars, rowDuration, bar));
        if (block >= from) return block;
    }
}
