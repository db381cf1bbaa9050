#include "play_progress.h"

#include <cmath>
#include <cstdio>

#include "play_start.h"

static const uint32_t ROWS_PER_BAR = 16;
static const uint32_t ROWS_PER_BEAT = 4;
// The meter spans 48 dB: quieter than that shows as an empty bar.
static const double METER_FLOOR_DB = -48.0;
static const int METER_CELLS = 24;
static const uint32_t FULL_SCALE = 32768;

std::string progressLine(double seconds, float rowDuration, double totalSeconds, uint32_t peak) {
    char place[32] = "bar  -";
    if (std::isfinite(rowDuration) && rowDuration > 0) {
        uint64_t row = uint64_t(seconds / double(rowDuration));
        std::snprintf(place, sizeof place, "bar %3llu.%u", (unsigned long long)(row / ROWS_PER_BAR),
                      unsigned(row % ROWS_PER_BAR / ROWS_PER_BEAT + 1));
    }
    double db = peak > 0 ? 20.0 * std::log10(double(peak) / FULL_SCALE) : -INFINITY;
    int cells = db <= METER_FLOOR_DB ? 0 : int(std::lround((1.0 - db / METER_FLOOR_DB) * METER_CELLS));
    std::string meter(size_t(cells), '#');
    meter.resize(METER_CELLS, '.');
    char level[24];
    if (peak == 0)
        std::snprintf(level, sizeof level, "silent");
    else
        std::snprintf(level, sizeof level, "%5.1f dB%s", db, peak >= FULL_SCALE - 1 ? " CLIP" : "");
    return std::string(place) + "  " + clockText(seconds) + " / " + clockText(totalSeconds) + "  [" +
           meter + "] " + level;
}
