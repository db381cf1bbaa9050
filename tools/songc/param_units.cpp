// Every value comes from paramQuantity, the reference's own conversion: a
// byte is chosen by computing all the bytes the engine reads and keeping
// the nearest, so no curve is written a second time here.
#include "param_units.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "synth/constants.h"
#include "synth/param_reference.h"

namespace {

struct UnitWord {
    const char* word;
    ParamUnit unit;
    double scale;  // to the reference's quantity: kHz is 1000 Hz
};

// dB is handled apart: a gain of 10^(dB / 20).
const UnitWord UNIT_WORDS[] = {
    {"dB", UNIT_GAIN, 1.0},       {"Hz", UNIT_HERTZ, 1.0},  {"kHz", UNIT_HERTZ, 1000.0},
    {"ms", UNIT_SECONDS, 0.001},  {"s", UNIT_SECONDS, 1.0}, {"st", UNIT_SEMITONES, 1.0},
    {"ct", UNIT_SEMITONES, 0.01}, {"%", UNIT_FACTOR, 0.01},
};

// How far a byte may miss before the compiler says so.
const double MOST_RATIO = 1.05;  // 5 % for Hz and times
const double MOST_DECIBELS = 0.5;
const double MOST_SEMITONES = 0.05;  // 5 cents
const double MOST_FACTOR_SHARE = 0.05;
const double LEAST_FACTOR_MISS = 0.005;
const int MOST_SIGNIFICANT_DIGITS = 7;
// A decompiled value is the byte's own to a tenth of what a warning allows.
const double DECOMPILED_SHARE = 0.1;

struct Written {
    double value = 0.0;  // in the reference's quantity: a gain, Hz, seconds, semitones, a factor
    ParamUnit unit = UNIT_NONE;
    std::string word;  // the unit as written
};

bool isNumber(const std::string& text) {
    if (text.empty()) return false;
    size_t digits = 0, dots = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (std::isdigit((unsigned char)c)) {
            ++digits;
        } else if (c == '.') {
            ++dots;
        } else if (!((c == '-' || c == '+') && i == 0)) {
            return false;
        }
    }
    return digits > 0 && dots <= 1;
}

// Splits "800Hz" into 800 and "Hz"; "x0.5" into 0.5 and "x".
bool splitUnit(const std::string& text, std::string& number, std::string& word) {
    if (text.size() > 1 && text[0] == 'x') {
        number = text.substr(1);
        word = "x";
        return isNumber(number);
    }
    size_t end = text.find_first_not_of("+-.0123456789");
    if (end == std::string::npos || end == 0) return false;
    number = text.substr(0, end);
    word = text.substr(end);
    for (char c : word) {
        if (!std::isalpha((unsigned char)c) && c != '%') return false;
    }
    return isNumber(number);
}

// Each parameter's values, worked out once: the envelope times are measured
// by stepping an envelope, which a source of many values would repeat.
struct ByteValues {
    bool known = false;
    bool valued[256] = {};
    double value[256] = {};
};

const ByteValues& byteValues(int param) {
    static ByteValues table[PARAM_COUNT];
    ByteValues& values = table[param];
    if (!values.known) {
        for (int b = 0; b < 256; ++b) values.valued[b] = paramQuantity(param, uint8_t(b), values.value[b]);
        values.known = true;
    }
    return values;
}

bool logScaled(ParamUnit unit) { return unit == UNIT_GAIN || unit == UNIT_HERTZ || unit == UNIT_SECONDS; }

// Distance on the unit's natural scale.
double distance(ParamUnit unit, double value, double target) {
    if (logScaled(unit)) return std::fabs(std::log(value / target));
    return std::fabs(value - target);
}

// Misses by more than `share` of what a warning allows.
bool misses(ParamUnit unit, double value, double target, double share) {
    switch (unit) {
        case UNIT_GAIN:
            return std::fabs(20.0 * std::log10(value / target)) > MOST_DECIBELS * share;
        case UNIT_HERTZ:
        case UNIT_SECONDS:
            return std::fabs(std::log(value / target)) > std::log(MOST_RATIO) * share;
        case UNIT_SEMITONES:
            return std::fabs(value - target) > MOST_SEMITONES * share;
        default: {
            double allowed = std::fabs(target) * MOST_FACTOR_SHARE;
            return std::fabs(value - target) >
                   (allowed > LEAST_FACTOR_MISS ? allowed : LEAST_FACTOR_MISS) * share;
        }
    }
}

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "12 % low", "0.8 dB high", "30 cents low".
std::string missText(ParamUnit unit, double value, double target) {
    const char* side = value < target ? " low" : " high";
    switch (unit) {
        case UNIT_GAIN:
            return printed("%.1f dB", std::fabs(20.0 * std::log10(value / target))) + side;
        case UNIT_SEMITONES:
            return printed("%.0f cents", std::fabs(value - target) * 100.0) + side;
        default:
            return target == 0.0 ? std::string("above 0")
                                 : printed("%.1f %%", std::fabs(value / target - 1.0) * 100.0) + side;
    }
}

uint8_t highestByte(int param) { return paramReference(param).aboveHundred ? 255 : 100; }

std::string takes(int param) {
    ParamUnit unit = paramUnit(param);
    return unit == UNIT_NONE ? std::string(" takes no unit: write a byte (0 to 255)")
                             : std::string(" takes ") + paramUnitWords(unit);
}

bool readWritten(int param, const std::string& text, Written& written, std::string& error) {
    std::string number;
    if (!splitUnit(text, number, written.word)) {
        error = "'" + text + "' is not a value in a unit";
        return false;
    }
    double value = std::strtod(number.c_str(), nullptr);
    if (written.word == "x") {
        written.unit = UNIT_FACTOR;
        written.value = value;
    } else {
        for (const UnitWord& u : UNIT_WORDS) {
            if (written.word == u.word) {
                written.unit = u.unit;
                written.value = u.unit == UNIT_GAIN ? std::pow(10.0, value / 20.0) : value * u.scale;
            }
        }
    }
    const char* name = paramReference(param).name;
    if (written.unit == UNIT_NONE) {
        error = "'" + text + "': " + written.word + " is not a unit (dB, Hz, kHz, ms, s, st, ct, x, %); " +
                name + takes(param);
        return false;
    }
    if (written.unit != paramUnit(param)) {
        error = "'" + text + "': " + name + " is not set in " + written.word + "; it" + takes(param);
        return false;
    }
    if (!std::isfinite(written.value)) {
        error = "'" + text + "' is too large a value";
        return false;
    }
    return true;
}

}  // namespace

bool isUnitValue(const std::string& text) {
    std::string number, word;
    return splitUnit(text, number, word);
}

bool nearestByte(int param, double target, uint8_t& byte) {
    const ParamUnit unit = paramUnit(param);
    const uint8_t highest = highestByte(param);
    // Of several bytes that make the same nearest value (a stepped choice)
    // the middle one is taken, as the words take it.
    std::vector<int> nearest;
    double nearestDistance = 0.0;
    const ByteValues& values = byteValues(param);
    for (int b = 0; b <= highest; ++b) {
        if (!values.valued[b]) continue;
        const double value = values.value[b];
        // On a log scale only a value of 0 reaches 0.
        if (logScaled(unit) && (target <= 0.0 || value <= 0.0) && target != value) continue;
        double d = target == value ? 0.0 : distance(unit, value, target);
        if (!nearest.empty() && d > nearestDistance) continue;
        if (nearest.empty() || d < nearestDistance) nearest.clear();
        nearest.push_back(b);
        nearestDistance = d;
    }
    if (nearest.empty()) return false;
    byte = uint8_t(nearest[(nearest.size() - 1) / 2]);
    return true;
}

bool unitByte(int param, const std::string& text, uint8_t& byte, std::string& error, std::string& warning) {
    Written written;
    if (!readWritten(param, text, written, error)) return false;
    const ParamUnit unit = written.unit;
    const double target = written.value;
    const char* name = paramReference(param).name;
    const uint8_t highest = highestByte(param);
    const ByteValues& values = byteValues(param);
    if (!nearestByte(param, target, byte)) {
        error = "'" + text + "' is out of reach: " + name + " runs from " + paramValueText(param, 0) + " to " +
                paramValueText(param, highest);
        return false;
    }
    const int chosen = byte;
    const double reached = values.value[chosen];
    warning.clear();
    if (target != reached && misses(unit, reached, target, 1.0)) {
        warning = std::string(name) + " = " + text + ": the nearest byte, " + std::to_string(chosen) +
                  ", gives " + paramValueText(param, byte) + " (" + missText(unit, reached, target) + ")";
        // The nearest bytes either side that give another value.
        std::string neighbours;
        for (int step : {-1, 1}) {
            int b = chosen + step;
            while (b >= 0 && b <= highest && values.valued[b] && values.value[b] == reached) b += step;
            if (b < 0 || b > highest || !values.valued[b]) continue;
            neighbours += (neighbours.empty() ? "; byte " : " and byte ") + std::to_string(b) + " gives " +
                          paramValueText(param, uint8_t(b));
        }
        warning += neighbours;
    }
    return true;
}

std::string unitText(int param, uint8_t byte) {
    const ByteValues& values = byteValues(param);
    const double value = values.value[byte];
    ParamUnit unit = paramUnit(param);
    if (!values.valued[byte] || (logScaled(unit) && value < 0.0)) return "";
    if (unit == UNIT_GAIN && value == 0.0) return "";
    double shown = value;
    std::string word;
    switch (unit) {
        case UNIT_GAIN:
            shown = 20.0 * std::log10(value);
            word = "dB";
            break;
        case UNIT_HERTZ:
            word = "Hz";
            break;
        case UNIT_SECONDS:
            word = value < 1.0 ? "ms" : "s";
            shown = value < 1.0 ? value * 1000.0 : value;
            break;
        case UNIT_SEMITONES:
            word = "st";
            break;
        default:
            word = "x";
            break;
    }
    // The fewest digits that compile back to the byte and show its value.
    for (int digits = 1; digits <= MOST_SIGNIFICANT_DIGITS; ++digits) {
        int magnitude = shown == 0.0 ? 0 : int(std::floor(std::log10(std::fabs(shown))));
        int decimals = digits - 1 - magnitude;
        std::string number =
            printed(("%." + std::to_string(decimals < 0 ? 0 : decimals) + "f").c_str(), shown);
        if (decimals < 0) {
            double step = std::pow(10.0, -decimals);
            number = printed("%.0f", std::round(shown / step) * step);
        }
        if (number.find('.') != std::string::npos) {
            while (number.back() == '0') number.pop_back();
            if (number.back() == '.') number.pop_back();
        }
        if (number == "-0") number = "0";
        std::string text = word == "x" ? "x" + number : number + word;
        Written written;
        uint8_t back;
        std::string error, warning;
        if (!readWritten(param, text, written, error)) continue;
        if (written.value != value && misses(unit, written.value, value, DECOMPILED_SHARE)) continue;
        if (unitByte(param, text, back, error, warning) && back == byte && warning.empty()) return text;
    }
    return "";
}
