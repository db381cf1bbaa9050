// Where listening begins: a bar, or a time into the song. Bars count from 0
// and have the source's lengths (16 rows in an image); a time is "M:SS",
// "M:SS.s" or seconds with an "s" ("90s", "12.5s").
#pragma once
#include <cstdint>
#include <string>

#include "bar_map.h"

struct PlayStart {
    bool isBar = true;
    uint32_t bar = 0;
    double seconds = 0;

    // False when the text is neither a bar nor a time.
    bool parse(const std::string& text);
    // The song time it names: a bar's first row falls exactly where the
    // loader puts that row's events (row x row duration, in single
    // precision).
    float songTime(float rowDuration, const BarMap& bars = BarMap()) const;
    // "bar 32" or "1:02.5", for messages.
    std::string describe() const;
};

// "m:ss.s" for a time in seconds (negative times show as 0).
std::string clockText(double seconds);
