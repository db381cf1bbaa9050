// "loudness -16" or "loudness -16 peak -1" in a source: the integrated
// loudness (LUFS) its render is to reach and the true peak (dBTP) it must not
// pass. The compiler meets it by setting every instrument's VOLUME together
// (loudness_setting.h).
#pragma once
#include <string>
#include <vector>

// Where a mix usually sits: the ceiling a source leaves out.
const double DEFAULT_PEAK_CEILING = -1.0;

struct LoudnessAim {
    bool set = false;
    double lufs = 0.0;
    double peak = DEFAULT_PEAK_CEILING;
    int line = 0;
};

// The words of a "loudness" line; false with a message (without file and
// line) when they are not "loudness LUFS [peak DBTP]".
bool parseLoudnessLine(const std::vector<std::string>& words, LoudnessAim& aim, std::string& error);
