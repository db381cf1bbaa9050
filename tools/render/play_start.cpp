/*
 * Turns the --from text into a PlayStart, and a start or a time back into text. parse decides by
 * shape. Digits alone are a bar, text with a colon is minutes and seconds, and a trailing 's'
 * marks plain seconds. Anything else, or a value past the limits, returns false before any field
 * is assigned, so the start keeps its old value. songTime converts either kind to song seconds,
 * and describe and clockText format a start for messages.
 */
#include "play_start.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// A week of song: beyond any song image's reach, small enough for floats.
static const double LATEST_START_SECONDS = 604800.0;
// The highest bar parse accepts: larger all-digit text is refused, just like text that overflows
// unsigned long.
static const unsigned long LAST_BAR = 1000000;

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with at most one decimal point inside, nothing else.
static bool parseDecimal(const std::string& text, double& value) {
    // Both ends must be digits, so ".5" and "5." are refused while "12.5" passes. The loop then
    // rejects any other character, and the count rejects a second point, as in "1.2.3".
    if (text.empty() || !isDigit(text[0]) || !isDigit(text.back())) return false;
    int points = 0;
    for (char c : text) {
        if (c == '.') ++points;
        else if (!isDigit(c)) return false;
    }
    if (points > 1) return false;
    value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(value);
}

bool PlayStart::parse(const std::string& text) {
    // Digits alone always name a bar, so "90" is bar 90 and a time in plain seconds needs its "s".
    // errno is cleared first so that only an overflow from this strtoul is seen.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        errno = 0;
        unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
        if (errno != 0 || value > LAST_BAR) return false;
        isBar = true;
        bar = uint32_t(value);
        return true;
    }
    double total;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        std::string minutesText = text.substr(0, colon), secondsText = text.substr(colon + 1);
        double minutes, secondsPart;
        // Minutes must be whole. The seconds need at least two characters with a digit second, so
        // "1:05" and "1:05.5" pass but "1:5" and "1:5.5" fail, and 60 or more is refused. "1:05.5"
        // gives 1 × 60 + 5.5 = 65.5 s.
        if (minutesText.find('.') != std::string::npos || !parseDecimal(minutesText, minutes) ||
            secondsText.size() < 2 || !isDigit(secondsText[1]) || !parseDecimal(secondsText, secondsPart) ||
            secondsPart >= 60.0)
            return false;
        total = minutes * 60.0 + secondsPart;
    } else if (text.size() > 1 && text.back() == 's') {
        // The size test refuses a lone "s"; "12.5s" gives 12.5.
        if (!parseDecimal(text.substr(0, text.size() - 1), total)) return false;
    } else {
        return false;
    }
    if (total > LATEST_START_SECONDS) return false;
    isBar = false;
    seconds = total;
    return true;
}

float PlayStart::songTime(float rowDuration, const BarMap& bars) const {
    if (!isBar) return float(seconds);
    return float(bars.barStartRow(bar)) * rowDuration;
}

std::string PlayStart::describe() const {
    if (isBar) return "bar " + std::to_string(bar);
    return clockText(seconds);
}

std::string clockText(double seconds) {
    // The negated test also sends NaN to zero, not only negative times.
    if (!(seconds > 0)) seconds = 0;
    // Tenths, rounded once, so 59.96 s shows as 1:00.0 and not 0:60.0.
    uint64_t tenths = uint64_t(std::llround(seconds * 10.0));
    char text[32];
    // Everything is derived from the tenths: 655 (65.5 s) gives 655 / 600 = 1 minute, 655 / 10 %
    // 60 = 5 seconds and 655 % 10 = 5 tenths, printed as "1:05.5".
    std::snprintf(text, sizeof text, "%llu:%02u.%u", (unsigned long long)(tenths / 600),
                  unsigned(tenths / 10 % 60), unsigned(tenths % 10));
    return text;
}
