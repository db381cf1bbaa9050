/*
 * Builds port names and port group labels from parameter names. Known prefixes become words,
 * underscores become spaces, letters go to lower case except within LFO, and the first letter is
 * capitalised. Route and effect-kind parameters get their own patterns. A group label also gives
 * the group symbol, in lower case with underscores.
 */
#include "plugin/port_words.h"

#include "plugin/param_choices.h"
#include "synth/param_id.h"
#include "synth/param_reference.h"

namespace {

// Name prefixes that stand for a word or two.
struct Prefix {
    const char* prefix;
    const char* words;
};
// Checked in order, and the first match wins.
const Prefix PREFIXES[] = {
    {"OSC_", "oscillator "}, {"LP_", "lowpass "},   {"HP_", "highpass "}, {"ENV1_", "envelope 1 "},
    {"ENV2_", "envelope 2 "}, {"LFO1_", "LFO 1 "},  {"LFO2_", "LFO 2 "},  {"EQ_", "equaliser "},
};

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "ROOM_SIZE" as "room size", with LFO kept in capitals.
std::string lowerWords(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // A letter belongs to the acronym when an "LFO" starts at it or one or two places before
        // it: "A_LFO_B" becomes "a LFO b".
        bool acronym = name.compare(i, 3, "LFO") == 0 || (i >= 1 && name.compare(i - 1, 3, "LFO") == 0) ||
                       (i >= 2 && name.compare(i - 2, 3, "LFO") == 0);
        if (c == '_') {
            out += ' ';
        } else {
            out += (c >= 'A' && c <= 'Z' && !acronym) ? char(c - 'A' + 'a') : c;
        }
    }
    return out;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

std::string symbolOf(const std::string& label) {
    std::string out;
    for (char c : label) {
        if (c == ' ') {
            out += '_';
        } else {
            out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
    }
    return out;
}

}  // namespace

std::string portName(uint32_t param) {
    std::string name = paramReference(int(param)).name;
    if (param >= ROUTE0_SOURCE && param <= ROUTE9_TARGET) {
        // "ROUTE3_AMOUNT": "Route 3 amount"
        return "Route " + name.substr(5, 1) + " " + lowerWords(name.substr(7));
    }
    // Index 12 is the slot digit in names of the form EFFECT_KIND_n.
    if (param >= EFFECT_KIND_0 && param <= EFFECT_KIND_9) return "Effect slot " + name.substr(12, 1);
    for (const Prefix& prefix : PREFIXES) {
        if (startsWith(name, prefix.prefix)) {
            return capitalised(prefix.words + lowerWords(name.substr(std::string(prefix.prefix).size())));
        }
    }
    return capitalised(lowerWords(name));
}

PortGroup portGroup(uint32_t param) {
    const ParamReference& reference = paramReference(int(param));
    std::string label;
    // A parameter of one effect kind is grouped under that kind's label. The choices list has one
    // entry per kind, in kind order, so the kind indexes it.
    if (reference.group != GROUP_EFFECTS) {
        label = capitalised(paramGroupName(reference.group));
    } else if (reference.effectKind > 0) {
        label = capitalised(choicesOfParam(EFFECT_KIND_0).choices[reference.effectKind].label);
    } else {
        label = "Effect slots";
    }
    // The symbol is the label lower-cased with spaces as underscores: "Effect slots" gives
    // "effect_slots".
    return {symbolOf(label), label};
}
