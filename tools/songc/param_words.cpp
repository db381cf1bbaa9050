// The word tables. A choice k of a parameter read as round(steps * v) is
// written as the byte nearest 100 k / steps (ties to the even byte), which
// is where the existing sources put them: a target of 4 is byte 25, 5 is 31,
// 10 is 62 and 11 is 69.
#include "param_words.h"

#include <cmath>
#include <cstdlib>

#include "synth/param_id.h"

namespace {

const char* const SOURCE_WORDS[] = {"none", "lfo1", "lfo2", "env1", "env2"};
const int SOURCE_STEPS = 4;

// Indexed by the target key; keys without a reader have no word.
const char* const TARGET_WORDS[] = {
    "none",         "spectrum_bandwidth", "spectrum_damp", "spectrum_harmonics", "osc_volume",
    "osc_frequency", nullptr,             "osc_detune",    "unison_spread",      "osc_drive",
    "noise_amount", "lp_cutoff",          "lp_resonance",  "hp_cutoff",          "hp_resonance",
    "env1_decay",   "env2_decay",
};
const int TARGET_STEPS = 16;

const char* const EFFECT_WORDS[] = {"none",   "distortion", "delay",   "chorus",
                                    "flanger", "reverb",    "formant", "equaliser"};
const int EFFECT_STEPS = 10;

// The shapes change at 0.2, 0.4, 0.6 and 0.8; each word is a byte well
// inside its band.
const char* const SHAPE_WORDS[] = {"sine", "ramp_up", "ramp_down", "square", "random"};
const uint8_t SHAPE_BYTES[] = {0, 25, 50, 75, 100};

const char* const SWITCH_WORDS[] = {"off", "on"};
const uint8_t SWITCH_BYTES[] = {0, 100};

// A route amount is ((v - 0.5) * 20)^2: byte 50 + s is the factor s^2 / 25,
// in hundredths 4 s^2. The words name the bytes from 50 up; the bytes below
// 50 repeat the same factors and are written as bytes.
const int AMOUNT_CENTRE = 50;

enum class WordKind { NONE, SOURCE, AMOUNT, TARGET, EFFECT, SHAPE, SWITCH };

WordKind kindOf(int param) {
    if (param >= ROUTE0_SOURCE && param <= ROUTE9_TARGET) {
        int slot = (param - ROUTE0_SOURCE) % 3;
        return slot == 0 ? WordKind::SOURCE : slot == 1 ? WordKind::AMOUNT : WordKind::TARGET;
    }
    if (param >= EFFECT_KIND_0 && param <= EFFECT_KIND_9) return WordKind::EFFECT;
    if (param == LFO1_SHAPE || param == LFO2_SHAPE) return WordKind::SHAPE;
    if (param == LP_ON || param == HP_ON || param == LFO1_RETRIGGER || param == LFO2_RETRIGGER) {
        return WordKind::SWITCH;
    }
    return WordKind::NONE;
}

uint8_t stepByte(int choice, int steps) { return uint8_t(std::nearbyint(100.0 * choice / steps)); }

// Words of a stepped choice: index = choice; null entries have no word.
bool findStepWord(const char* const* words, int count, int steps, const std::string& text, uint8_t& byte) {
    for (int i = 0; i < count; ++i) {
        if (words[i] && text == words[i]) {
            byte = stepByte(i, steps);
            return true;
        }
    }
    return false;
}

std::string stepWord(const char* const* words, int count, int steps, uint8_t byte) {
    for (int i = 0; i < count; ++i) {
        if (words[i] && stepByte(i, steps) == byte) return words[i];
    }
    return "";
}

bool findListed(const char* const* words, const uint8_t* bytes, int count, const std::string& text,
                uint8_t& byte) {
    for (int i = 0; i < count; ++i) {
        if (text == words[i]) {
            byte = bytes[i];
            return true;
        }
    }
    return false;
}

std::string listedWord(const char* const* words, const uint8_t* bytes, int count, uint8_t byte) {
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == byte) return words[i];
    }
    return "";
}

std::string joinWords(const char* const* words, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!words[i]) continue;
        text += text.empty() ? "" : ", ";
        text += words[i];
    }
    return text;
}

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

bool parseParamValue(int param, const std::string& text, uint8_t& byte, std::string& error) {
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        if (*end != '\0' || value > 255) {
            error = "'" + text + "' is not a byte (0 to 255)";
            return false;
        }
        byte = uint8_t(value);
        return true;
    }
    std::string accepted;
    switch (kindOf(param)) {
        case WordKind::SOURCE:
            if (findStepWord(SOURCE_WORDS, 5, SOURCE_STEPS, text, byte)) return true;
            accepted = joinWords(SOURCE_WORDS, 5);
            break;
        case WordKind::TARGET:
            if (findStepWord(TARGET_WORDS, 17, TARGET_STEPS, text, byte)) return true;
            accepted = joinWords(TARGET_WORDS, 17);
            break;
        case WordKind::EFFECT:
            if (findStepWord(EFFECT_WORDS, 8, EFFECT_STEPS, text, byte)) return true;
            accepted = joinWords(EFFECT_WORDS, 8);
            break;
        case WordKind::SHAPE:
            if (findListed(SHAPE_WORDS, SHAPE_BYTES, 5, text, byte)) return true;
            accepted = joinWords(SHAPE_WORDS, 5);
            break;
        case WordKind::SWITCH:
            if (findListed(SWITCH_WORDS, SWITCH_BYTES, 2, text, byte)) return true;
            accepted = "on, off";
            break;
        case WordKind::AMOUNT:
            return parseAmount(text, byte, error);
        case WordKind::NONE:
            error = "'" + text + "' is not a byte (0 to 255)";
            return false;
    }
    error = "'" + text + "' is not a byte or one of: " + accepted;
    return false;
}

std::string paramWord(int param, uint8_t byte) {
    switch (kindOf(param)) {
        case WordKind::SOURCE:
            return stepWord(SOURCE_WORDS, 5, SOURCE_STEPS, byte);
        case WordKind::TARGET:
            return stepWord(TARGET_WORDS, 17, TARGET_STEPS, byte);
        case WordKind::EFFECT:
            return stepWord(EFFECT_WORDS, 8, EFFECT_STEPS, byte);
        case WordKind::SHAPE:
            return listedWord(SHAPE_WORDS, SHAPE_BYTES, 5, byte);
        case WordKind::SWITCH:
            return listedWord(SWITCH_WORDS, SWITCH_BYTES, 2, byte);
        case WordKind::AMOUNT:
            return byte >= AMOUNT_CENTRE ? factorText(4 * (byte - AMOUNT_CENTRE) * (byte - AMOUNT_CENTRE)) : "";
        case WordKind::NONE:
            break;
    }
    return "";
}

// The oscillator reads OSC_OCTAVE as round(8 v), from 16 times the note
// (step 0) down to 1/16 (step 8); 2^(4 - step) times the note.
static const int OCTAVE_STEPS = 8;
static const int OCTAVE_HIGHEST = 4;

bool octaveByte(int octave, uint8_t& byte) {
    if (octave < -OCTAVE_HIGHEST || octave > OCTAVE_HIGHEST) return false;
    byte = stepByte(OCTAVE_HIGHEST - octave, OCTAVE_STEPS);
    return true;
}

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

std::string panWords(uint8_t byte) {
    if (byte == PAN_CENTRE) return "centre";
    if (byte < PAN_CENTRE) return "left " + std::to_string(PAN_CENTRE - byte);
    if (byte <= 2 * PAN_CENTRE) return "right " + std::to_string(byte - PAN_CENTRE);
    return "";
}
