/*
 * Builds the line --play redraws and works out the song time heard. progressLine turns seconds
 * into a row through the row length, asks the BarMap for the bar, beat and meter, and then fits a
 * peak meter into whatever columns remain after the place, times and level.
 */
#include "play_progress.h"

#include <cmath>
#include <cstdio>

#include "play_start.h"
#include "synth/constants.h"

// The meter spans 48 dB: quieter than that shows as an empty bar.
static const double METER_FLOOR_DB = -48.0;
static const int METER_CELLS = 24;
// A meter narrower than this says too little to keep.
static const int FEWEST_METER_CELLS = 6;
static const uint32_t FULL_SCALE = 32768;

std::string progressLine(double seconds, float rowDuration, double totalSeconds, uint32_t peak, const BarMap& bars,
                         uint32_t columns) {
    char place[48] = "bar -";
    // With a zero or non-finite row length, the place stays "bar -".
    if (std::isfinite(rowDuration) && rowDuration > 0) {
        uint64_t bar;
        uint32_t beat;
        const uint64_t row = uint64_t(seconds / double(rowDuration));
        bars.locate(row, bar, beat);
        BarMeter meter;
        if (barMeter(bars.runAt(row), meter)) {
            std::snprintf(place, sizeof place, "bar %llu of %u/%u beat %u", (unsigned long long)bar, meter.beats,
                          1u << meter.unitPower, beat);
        } else {
            std::snprintf(place, sizeof place, "bar %llu beat %u", (unsigned long long)bar, beat);
        }
    }
    double db = peak > 0 ? 20.0 * std::log10(double(peak) / FULL_SCALE) : -INFINITY;
    char level[24];
    if (peak == 0)
        std::snprintf(level, sizeof level, "silent");
    else
        std::snprintf(level, sizeof level, "%5.1f dB%s", db, peak >= FULL_SCALE - 1 ? " CLIP" : "");
    std::string head = std::string(place) + "  " + clockText(seconds) + " / " + clockText(totalSeconds) + "  ";
    // What the meter may take: the rest of the line after its brackets.
    int room = int(columns) - int(head.size()) - 3 - int(std::string(level).size());
    int width = room < METER_CELLS ? room : METER_CELLS;
    std::string line = head + level;
    if (width >= FEWEST_METER_CELLS) {
        // For example, a peak of 16384 is about -6.0 dB; at width 24 that gives round((1 -
        // 6.02/48) * 24) = 21 cells.
        int cells = db <= METER_FLOOR_DB ? 0 : int(std::lround((1.0 - db / METER_FLOOR_DB) * width));
        std::string meter(size_t(cells), '#');
        meter.resize(size_t(width), '.');
        line = head + "[" + meter + "] " + level;
    }
    // Even without a meter, the head and level can overflow a narrow terminal, so the line is cut.
    if (line.size() > columns) line.resize(columns);
    return line;
}

double heardSeconds(uint64_t skippedBlocks, uint64_t heardBlocks, double startSeconds) {
    const double heard = double(skippedBlocks + heardBlocks) * double(BLOCK_FRAMES) / SAMPLE_RATE;
    // The start's block begins a little before the start time, so the first blocks heard would
    // otherwise read as earlier than it.
    return heard > startSeconds ? heard : startSeconds;
}
