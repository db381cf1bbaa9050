/*
 * Parses a source's loudness line. Two words set only the LUFS aim, and four words with "peak"
 * third also set the ceiling. Each number must fill its whole word and lie in range, or one usage
 * message is returned.
 */
#include "loudness_aim.h"

#include <cstdlib>

namespace {

// Loudness past these is not music: a typing slip.
const double QUIETEST_LUFS = -70.0;
const double LOWEST_CEILING = -30.0;

bool readDecibels(const std::string& text, double low, double high, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Text after the number fails, so "-16dB" is refused; so does "nan", because both range
    // comparisons are false.
    return *end == '\0' && value >= low && value <= high;
}

}  // namespace

bool parseLoudnessLine(const std::vector<std::string>& words, LoudnessAim& aim, std::string& error) {
    const bool withPeak = words.size() == 4 && words[2] == "peak";
    if ((words.size() != 2 && !withPeak) || !readDecibels(words[1], QUIETEST_LUFS, 0.0, aim.lufs) ||
        (withPeak && !readDecibels(words[3], LOWEST_CEILING, 0.0, aim.peak))) {
        error =
            "loudness needs: loudness LUFS [peak DBTP], such as loudness -16 peak -1 (LUFS -70 to 0, the "
            "true-peak ceiling -30 to 0 dBTP, -1 when left out)";
        return false;
    }
    // Resetting the ceiling here keeps a peak from an earlier loudness line from carrying over.
    if (!withPeak) aim.peak = DEFAULT_PEAK_CEILING;
    aim.set = true;
    return true;
}
