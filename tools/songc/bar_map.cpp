/*
 * Turns a source's sections into runs of equal-length bars and answers row and bar questions over
 * them: barRunsOf builds the runs, barStartRow and locate count the whole bars of each run before
 * the one asked about, and runAt takes the last run starting at or before a row. With no runs,
 * IMAGE_BARS stands for every bar.
 */
#include "bar_map.h"

#include "source_text.h"

namespace {

const BarRun IMAGE_BARS = {0, ROWS_PER_BAR, ROWS_PER_BEAT};

}  // namespace

uint32_t songRowsPerBar(const PieceSource& source) {
    return source.rowsPerBar ? source.rowsPerBar : 4 * source.rowsPerBeat;
}

uint32_t sectionRowsPerBar(const PieceSource& source, const PieceSection& section) {
    return section.rowsPerBar ? section.rowsPerBar : songRowsPerBar(source);
}

uint64_t BarMap::barStartRow(uint64_t bar) const {
    uint64_t firstBar = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const BarRun& run = runs[i];
        if (i + 1 < runs.size()) {
            // Whole bars of run i, up to where the next run starts.
            uint64_t bars = (uint64_t(runs[i + 1].startRow) - run.startRow) / run.rowsPerBar;
            if (bar >= firstBar + bars) {
                firstBar += bars;
                continue;
            }
        }
        // The last run has no end, so every later bar lands in it: with runs at row 0 of 16 rows
        // and at row 64 of 12, bar 5 skips 4 bars and starts at 64 + 1 x 12 = 76.
        return run.startRow + (bar - firstBar) * run.rowsPerBar;
    }
    return (bar - firstBar) * IMAGE_BARS.rowsPerBar;
}

BarRun BarMap::runAt(uint64_t row) const {
    BarRun found = IMAGE_BARS;
    for (size_t i = 0; i < runs.size() && runs[i].startRow <= row; ++i) found = runs[i];
    return found;
}

bool barMeter(const BarRun& run, BarMeter& meter) {
    if (run.meter.beats > 0) {
        meter = run.meter;
        return true;
    }
    // Quarter (unit power 2) to 32nd (5): the bar holds rowsPerBar x 2^p / 4
    // such notes of rowsPerBeat rows a quarter.
    for (uint32_t power = 2; power <= 5; ++power) {
        const uint64_t scaled = uint64_t(run.rowsPerBar) << power;
        const uint64_t perNote = 4ull * run.rowsPerBeat;
        // A bar of 6 rows at 4 a beat: a quarter gives 24 % 16, not whole; an eighth gives 48 / 16
        // = 3, so 3/8. Counts past 255 are not taken.
        if (run.rowsPerBeat > 0 && scaled % perNote == 0 && scaled / perNote <= 255) {
            meter = {uint32_t(scaled / perNote), power};
            return true;
        }
    }
    return false;
}

bool parseMeter(const std::string& text, BarMeter& meter) {
    size_t slash = text.find('/');
    int64_t beats, unit;
    if (slash == std::string::npos || !parseRanged(text.substr(0, slash), 1, 255, beats) ||
        !parseRanged(text.substr(slash + 1), 1, 32, unit)) {
        return false;
    }
    for (uint32_t power = 0; power <= 5; ++power) {
        // Only a power of two from 1 to 32 is a unit, so 6/3 is refused.
        if (unit == int64_t(1) << power) {
            meter = {uint32_t(beats), power};
            return true;
        }
    }
    return false;
}

bool meterFillsBar(const BarMeter& meter, uint32_t rowsPerBar, uint32_t rowsPerBeat) {
    return uint64_t(meter.beats) * 4 * rowsPerBeat == uint64_t(rowsPerBar) << meter.unitPower;
}

void BarMap::locate(uint64_t row, uint64_t& bar, uint32_t& beat) const {
    const BarRun* run = &IMAGE_BARS;
    uint64_t firstBar = 0;
    for (size_t i = 0; i < runs.size() && runs[i].startRow <= row; ++i) {
        if (i > 0) firstBar += (uint64_t(runs[i].startRow) - runs[i - 1].startRow) / runs[i - 1].rowsPerBar;
        run = &runs[i];
    }
    uint64_t into = row - run->startRow;
    bar = firstBar + into / run->rowsPerBar;
    // Beats count from 1 within the bar: with the runs above, row 70 is 6 rows into bar 4, beat 6
    // / 4 + 1 = 2.
    beat = uint32_t(into % run->rowsPerBar / run->rowsPerBeat + 1);
}

std::vector<BarRun> barRunsOf(const PieceSource& source) {
    std::vector<BarRun> runs;
    uint64_t start = 0;
    for (const PieceSection& section : source.sections) {
        uint32_t rows = sectionRowsPerBar(source, section);
        runs.push_back({uint32_t(start), rows, source.rowsPerBeat, section.rowsPerBar ? section.meter : source.meter});
        start += uint64_t(section.bars) * rows;
        // Sections that would start past 32-bit rows get no run.
        if (start > UINT32_MAX) break;
    }
    // Past the sections (or without any) bars keep the song's length.
    if (runs.empty() || runs.back().rowsPerBar != songRowsPerBar(source) ||
        runs.back().meter.beats != source.meter.beats || runs.back().meter.unitPower != source.meter.unitPower) {
        // A trailing run of the song's bars is added only when the last run's length or meter
        // differs from the song's and its start fits in 32 bits.
        if (start <= UINT32_MAX) {
            runs.push_back({uint32_t(start), songRowsPerBar(source), source.rowsPerBeat, source.meter});
        }
    }
    return runs;
}
