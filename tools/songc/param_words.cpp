// The words of the stepped choices (route sources and targets, effect kinds,
// LFO shapes, switches) are the parameter reference's: each stands for the
// byte nearest 100 k / steps (ties to the even byte), where the existing
// sources put them. Route amounts are factors, worked out here.
#include "param_words.h"

#include <cmath>
#include <cstdlib>

#include "nearest_names.h"
#include "param_units.h"
#include "synth/param_id.h"
#include "synth/param_reference.h"

namespace {

// A route amount is ((v - 0.5) * 20)^2: byte 50 + s is the factor s^2 / 25,
// in hundredths 4 s^2. The words name the bytes from 50 up; the bytes below
// 50 repeat the same factors and are written as bytes.
const int AMOUNT_CENTRE = 50;

// Routes come in groups of three parameters from ROUTE0_SOURCE to ROUTE9_TARGET, and only the
// second of each group (offset 1 modulo 3) is an amount.
bool isRouteAmount(int param) {
    return param >= ROUTE0_SOURCE && param <= ROUTE9_TARGET && (param - ROUTE0_SOURCE) % 3 == 1;
}

// Choice k of steps sits at 100 k / steps, rounded by nearbyint, which under the default rounding
// mode sends ties to the even byte: step 3 of 8 is 37.5, giving 38, and step 1 of 8 is 12.5,
// giving 12.
uint8_t stepByte(int choice, int steps) { return uint8_t(std::nearbyint(100.0 * choice / steps)); }

// The comma-separated word list that the "not a byte or one of" error shows.
std::string joinWords(const ParamReference& reference) {
    std::string text;
    for (uint32_t i = 0; i < reference.wordCount; ++i) {
        text += text.empty() ? "" : ", ";
        text += reference.words[i].word;
    }
    return text;
}

// Builds two decimals, then drops one trailing zero, which can only be there when the hundredths
// end in 0: 144 gives "x1.44", 5 gives "x0.05", 40 gives "x0.4" and 100 gives "x1".
std::string factorText(int hundredths) {
    std::string text = "x" + std::to_string(hundredths / 100);
    int fraction = hundredths % 100;
    if (fraction != 0) {
        text += "." + std::string(fraction < 10 ? "0" : "") + std::to_string(fraction);
        if (text.back() == '0') text.pop_back();
    }
    return text;
}

// "x1.44" in hundredths; at most two decimals.
bool parseFactor(const std::string& text, int& hundredths) {
    // Takes no sign and needs digits on both sides of any dot, so "x.5" and "x1." fail. At most
    // five whole digits keep whole * 100 within an int. A single fraction digit is padded, so
    // "x1.4" becomes 140.
    if (text.size() < 2 || text[0] != 'x') return false;
    size_t dot = text.find('.');
    std::string whole = text.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 5 || fraction.size() > 2 || (dot != std::string::npos && fraction.empty())) {
        return false;
    }
    for (char c : whole + fraction) {
        if (c < '0' || c > '9') return false;
    }
    while (fraction.size() < 2) fraction += '0';
    hundredths = std::atoi(whole.c_str()) * 100 + std::atoi(fraction.c_str());
    return true;
}

bool parseAmount(const std::string& text, uint8_t& byte, std::string& error) {
    int hundredths;
    if (!parseFactor(text, hundredths)) {
        error = "'" + text + "' is not a byte or a factor such as x1.44";
        return false;
    }
    // Walks s up from 0 while 50 + s is still a byte and stops at the first factor 4 s^2 that
    // reaches the request. For "x1.44" (144 = 4 * 36) that gives byte 56. For "x1.5" (150), s = 6
    // gives 144 and s = 7 gives 196, so the error offers x1.44 (byte 56) and x1.96 (byte 57). Past
    // byte 255 the largest amount is x1681.
    int below = -1;
    for (int s = 0; AMOUNT_CENTRE + s <= 255; ++s) {
        int factor = 4 * s * s;
        if (factor == hundredths) {
            byte = uint8_t(AMOUNT_CENTRE + s);
            return true;
        }
        if (factor > hundredths) {
            error = "no route amount is " + text + "; the nearest are " +
                    (below >= 0 ? factorText(4 * below * below) + " (byte " + std::to_string(AMOUNT_CENTRE + below) +
                                      ") and "
                                : "") +
                    factorText(factor) + " (byte " + std::to_string(AMOUNT_CENTRE + s) + ")";
            return false;
        }
        below = s;
    }
    error = "route amounts go up to " + factorText(4 * below * below);
    return false;
}

}  // namespace

bool parseParamValue(int param, const std::string& text, uint8_t& byte, std::string& error,
                     std::string* warning) {
    // Route amounts are factors of their own ("x1.44"), matched exactly.
    if (isUnitValue(text) && !(isRouteAmount(param) && text[0] == 'x')) {
        // unitByte always gets a string to write its warning into; the caller's warning is filled
        // only when it asked for one.
        std::string missed;
        if (!unitByte(param, text, byte, error, missed)) return false;
        if (warning) *warning = missed;
        return true;
    }
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        // Values that splitUnit rejects, such as "12.5", reach strtol, which stops at the dot, so
        // a leftover character marks the text as no byte.
        if (*end != '\0' || value > 255) {
            error = "'" + text + "' is not a byte (0 to 255)";
            return false;
        }
        byte = uint8_t(value);
        return true;
    }
    if (isRouteAmount(param)) return parseAmount(text, byte, error);
    const ParamReference& reference = paramReference(param);
    for (uint32_t i = 0; i < reference.wordCount; ++i) {
        if (text == reference.words[i].word) {
            byte = reference.words[i].byte;
            return true;
        }
    }
    // The same words go to didYouMean so that a misspelt word gets nearby suggestions; with no
    // words the error asks only for a byte.
    std::vector<std::string> words;
    for (uint32_t i = 0; i < reference.wordCount; ++i) words.push_back(reference.words[i].word);
    error = reference.wordCount == 0 ? "'" + text + "' is not a byte (0 to 255)"
                                     : "'" + text + "' is not a byte or one of: " + joinWords(reference) +
                                           didYouMean(text, words);
    return false;
}

// Bytes below 50 repeat the factors of the bytes above 50, so they get no word and are written as
// bytes. Byte 56 gives 4 * 36 = 144, which is "x1.44".
std::string paramWord(int param, uint8_t byte) {
    if (isRouteAmount(param)) {
        return byte >= AMOUNT_CENTRE ? factorText(4 * (byte - AMOUNT_CENTRE) * (byte - AMOUNT_CENTRE)) : "";
    }
    const ParamReference& reference = paramReference(param);
    for (uint32_t i = 0; i < reference.wordCount; ++i) {
        if (reference.words[i].byte == byte) return reference.words[i].word;
    }
    return "";
}

// The oscillator reads OSC_OCTAVE as round(8 v), from 16 times the note
// (step 0) down to 1/16 (step 8); 2^(4 - step) times the note.
static const int OCTAVE_STEPS = 8;
static const int OCTAVE_HIGHEST = 4;

// Octave +1 is step 3, which is byte 38; octave 0 is step 4, byte 50; -4 is step 8, byte 100; +4
// is step 0, byte 0.
bool octaveByte(int octave, uint8_t& byte) {
    if (octave < -OCTAVE_HIGHEST || octave > OCTAVE_HIGHEST) return false;
    byte = stepByte(OCTAVE_HIGHEST - octave, OCTAVE_STEPS);
    return true;
}

// Tries all nine shifts, so a byte that lies between two steps has no octave and gives false.
bool octaveOfByte(uint8_t byte, int& octave) {
    for (int o = -OCTAVE_HIGHEST; o <= OCTAVE_HIGHEST; ++o) {
        uint8_t b;
        if (octaveByte(o, b) && b == byte) {
            octave = o;
            return true;
        }
    }
    return false;
}

static const int PAN_CENTRE = 50;

// Left subtracts from the centre and right adds to it: "left 30" gives 20 and "right 15" gives 65.
// An empty, negative or non-numeric amount, or any other side word, fails with the usage line.
bool parsePan(const std::string& side, const std::string& amount, uint8_t& byte, std::string& error) {
    if (side == "centre" || side == "center") {
        if (!amount.empty()) {
            error = "pan centre takes no amount";
            return false;
        }
        byte = PAN_CENTRE;
        return true;
    }
    char* end = nullptr;
    long steps = std::strtol(amount.c_str(), &end, 10);
    if ((side != "left" && side != "right") || amount.empty() || *end != '\0' || steps < 0 || steps > PAN_CENTRE) {
        error = "pan needs: pan left N, pan right N (N from 0 to 50) or pan centre";
        return false;
    }
    byte = uint8_t(side == "left" ? PAN_CENTRE - steps : PAN_CENTRE + steps);
    return true;
}

// The inverse of parsePan: 20 gives "left 30" and 65 gives "right 15".
std::string panWords(uint8_t byte) {
    if (byte == PAN_CENTRE) return "centre";
    if (byte < PAN_CENTRE) return "left " + std::to_string(PAN_CENTRE - byte);
    if (byte <= 2 * PAN_CENTRE) return "right " + std::to_string(byte - PAN_CENTRE);
    return "";
}
