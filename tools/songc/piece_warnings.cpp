// Each check reads the bytes the way the engine will: value = byte * 0.01
// in single precision, effect kinds by round(10 v), routes through their
// reachable ranges.
#include "piece_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/effect_registry.h"
#include "line_order.h"
#include "lowpass_runaway.h"
#include "route_reach.h"
#include "support/maths.h"
#include "synth/param_id.h"
#include "synth/param_reference.h"
#include "voice/mod_matrix.h"
#include "voice/voice_filter.h"
#include "source_text.h"

namespace {

// The reverb's combs feed back room * 0.28 + 0.7 of their content.
const float REVERB_ROOM_SCALE = 0.28f;
const float REVERB_ROOM_OFFSET = 0.7f;
// Each chorus stage adds its delayed copy at CHORUS_FEEDBACK * 0.7.
const float CHORUS_GAIN_SCALE = 0.7f;
const int CHORUS_STAGES_PER_CHANNEL = 3;
// Only a value above 0.5 counts as a switch being on; checkLowpass reads LP_ON this way.
const float SWITCH_ON = 0.5f;
// The distortion's curve table starts one step of 1/32768 above zero.
const float DISTORTION_FIRST_STEP = 1.0f / 32768.0f;

// Turns a byte into the engine's value by byte * 0.01 in single precision, so 55 gives 0.55 and
// 255 gives 2.55; the checks below look for values above 1, meaning bytes above 100.
float valueOf(const uint8_t* params, int index) { return float(params[index]) * 0.01f; }

// Prints at most four significant digits with trailing zeros dropped, e.g. 1.0024 as "1.002" and
// 6.229504 as "6.23".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// Binds one instrument and the shared output string, so each check only names the byte it blames
// and the message.
struct Reporter {
    const PieceSource& source;
    const PieceInstrument& instrument;
    std::string& out;

    void at(int param, const std::string& what) {
        // Points the warning at the line that set the byte; with param -1, or a byte never set, it
        // falls back to the instrument's own line.
        int line = param >= 0 && instrument.paramLines[param] ? instrument.paramLines[param] : instrument.line;
        out += sourcePlace(source.fileName, line) + "warning: " + instrumentLabel(instrument) + ": " + what + "\n";
    }
};

bool hasEffect(const uint8_t* params, int32_t kind) {
    // An effect slot's kind is round(10 v), so slot byte 30 gives value 0.3 and kind 3; any one of
    // the ten slots holding the kind is enough.
    for (int slot = EFFECT_KIND_0; slot <= EFFECT_KIND_9; ++slot) {
        if (roundToInt(valueOf(params, slot) * 10.0f) == kind) return true;
    }
    return false;
}

// A release (velocity 0) or note 0 does not count as playing, so an instrument with only such
// events gets no audibility warnings.
bool playsNotes(const std::vector<PieceEvent>& events) {
    for (const PieceEvent& e : events) {
        if (e.velocity > 0 && e.note != 0) return true;
    }
    return false;
}

// The route that silences a sound source, or -1: one whose value is always 0.
int silencingRoute(const uint8_t* params, int32_t targetKey) {
    // Each route takes three bytes: source decoded as round(4 v), target as round(16 v), and
    // amount. Only LFO and envelope sources in SOURCE_LFO1..SOURCE_ENV2 are tested, and the first
    // silencing route found is returned.
    for (int n = 0; n < int(MOD_ROUTES); ++n) {
        int32_t source = roundToInt(4.0f * valueOf(params, ROUTE0_SOURCE + 3 * n));
        int32_t target = roundToInt(16.0f * valueOf(params, ROUTE0_TARGET + 3 * n));
        if (target != targetKey || source < SOURCE_LFO1 || source > SOURCE_ENV2) continue;
        float centred = (valueOf(params, ROUTE0_AMOUNT + 3 * n) - 0.5f) * 20.0f;
        ReachRange out = reachOfSource(params, source);
        // The route multiplies by the square of the centred amount, so an amount value of 0.5
        // multiplies by zero; a source whose reach is exactly 0..0 silences it too.
        if (centred * centred == 0.0f || (out.low == 0.0f && out.high == 0.0f)) return n;
    }
    return -1;
}

// True for any envelope routed to the target, whatever its amount.
bool envelopeShapes(const uint8_t* params, int32_t targetKey) {
    for (int n = 0; n < int(MOD_ROUTES); ++n) {
        int32_t source = roundToInt(4.0f * valueOf(params, ROUTE0_SOURCE + 3 * n));
        int32_t target = roundToInt(16.0f * valueOf(params, ROUTE0_TARGET + 3 * n));
        if (target == targetKey && (source == SOURCE_ENV1 || source == SOURCE_ENV2)) return true;
    }
    return false;
}

void checkAudible(Reporter& report, const uint8_t* params) {
    // With VOLUME 0 nothing else can be heard, so no further audibility warning is given.
    if (params[VOLUME] == 0) {
        report.at(VOLUME, "VOLUME is 0, so none of its notes can be heard");
        return;
    }
    int oscRoute = silencingRoute(params, TARGET_OSC_VOLUME);
    int noiseRoute = silencingRoute(params, TARGET_NOISE_AMOUNT);
    // A source is silent when its own byte is 0 or a route multiplies it by zero; the message then
    // names whichever cause applies.
    bool oscSilent = params[OSC_VOLUME] == 0 || oscRoute >= 0;
    bool noiseSilent = params[NOISE_AMOUNT] == 0 || noiseRoute >= 0;
    if (oscSilent && noiseSilent) {
        std::string osc = params[OSC_VOLUME] == 0 ? "OSC_VOLUME is 0"
                                                  : "route " + std::to_string(oscRoute) + " multiplies OSC_VOLUME by 0";
        std::string noise = params[NOISE_AMOUNT] == 0
                                ? "NOISE_AMOUNT is 0"
                                : "route " + std::to_string(noiseRoute) + " multiplies NOISE_AMOUNT by 0";
        report.at(-1, "none of its notes can be heard: " + osc + " and " + noise);
        return;
    }
    // Only sources that are not silent count: an envelope routed to a silenced source does not
    // shape what is heard.
    bool shaped = (!oscSilent && envelopeShapes(params, TARGET_OSC_VOLUME)) ||
                  (!noiseSilent && envelopeShapes(params, TARGET_NOISE_AMOUNT));
    if (!shaped) {
        report.at(-1, std::string("no route makes it audible: no envelope is routed to ") +
                          (oscSilent ? "noise_amount" : noiseSilent ? "osc_volume" : "osc_volume or noise_amount") +
                          ", so each note plays at a fixed level while held and stops with a click");
    }
}

float clampUnit(float value, float high) { return value < 0.0f ? 0.0f : value > high ? high : value; }

void checkLowpass(Reporter& report, const uint8_t* params) {
    // No lowpass checks unless LP_ON is above SWITCH_ON.
    if (!(valueOf(params, LP_ON) > SWITCH_ON)) return;
    ReachRange cutoffProduct = reachOfTarget(params, TARGET_LP_CUTOFF);
    ReachRange resonanceProduct = reachOfTarget(params, TARGET_LP_RESONANCE);
    float cutoff = valueOf(params, LP_CUTOFF);
    float resonance = valueOf(params, LP_RESONANCE);
    // The reachable cutoff range is the written value times the low and high products of its
    // routes, clamped to 0..1. A written 0 stays 0 whatever the product; only the highest
    // reachable resonance is tested.
    float cutoffLow = clampUnit(cutoff == 0.0f ? 0.0f : cutoff * cutoffProduct.low, 1.0f);
    float cutoffHigh = clampUnit(cutoff == 0.0f ? 0.0f : cutoff * cutoffProduct.high, 1.0f);
    float resonanceHigh = clampUnit(resonance == 0.0f ? 0.0f : resonance * resonanceProduct.high, MAX_RESONANCE);
    float found;
    // On a runaway, lowpassRunawayReachable leaves in found the cutoff at which it happens.
    if (resonanceHigh <= 0.0f || !lowpassRunawayReachable(cutoffLow, cutoffHigh, resonanceHigh, found)) return;
    // Any product other than 1 means a route moves the written value, so the message says the
    // routes reach the runaway.
    bool routed = cutoffProduct.low != 1.0f || cutoffProduct.high != 1.0f || resonanceProduct.high != 1.0f;
    float limit = lowpassRunawayResonance(found);
    int safeByte = 0;
    while (safeByte < 100 && float(safeByte + 1) * 0.01f < limit) ++safeByte;
    report.at(LP_RESONANCE, "the lowpass runs away (its resonance feeds back without bound) at resonance " +
                                number(resonanceHigh) + " and cutoff " + number(found) +
                                (routed ? ", which its routes reach" : "") +
                                "; at that cutoff a resonance below " + number(limit) + " (byte " +
                                std::to_string(safeByte) + " or less) stays stable");
}

void checkEffects(Reporter& report, const uint8_t* params) {
    if (hasEffect(params, EFFECT_REVERB)) {
        // Room byte 100 gives 1.0 * 0.28 + 0.7 = 0.98, which passes; byte 108 gives 1.08 * 0.28 +
        // 0.7 = 1.0024, which is warned about.
        float feedback = valueOf(params, REVERB_ROOM_SIZE) * REVERB_ROOM_SCALE + REVERB_ROOM_OFFSET;
        if (feedback >= 1.0f) {
            report.at(REVERB_ROOM_SIZE, "REVERB_ROOM_SIZE " + std::to_string(params[REVERB_ROOM_SIZE]) +
                                            " gives the reverb's combs a feedback of " + number(feedback) +
                                            ", 1 or more: its tail never dies away and can grow without bound");
        }
    }
    // A value above 1.0 means a byte above 100.
    if (hasEffect(params, EFFECT_DELAY) && valueOf(params, DELAY_FEEDBACK) > 1.0f) {
        report.at(DELAY_FEEDBACK, "DELAY_FEEDBACK " + std::to_string(params[DELAY_FEEDBACK]) +
                                      " is above 100: every echo is louder than the one before");
    }
    if (hasEffect(params, EFFECT_CHORUS) && valueOf(params, CHORUS_FEEDBACK) > 1.0f) {
        // Byte 120 gives 1.2 * 0.7 = 0.84 a stage, and the warned worst case is (1 + 0.84)^3,
        // about 6.23 times.
        float gain = valueOf(params, CHORUS_FEEDBACK) * CHORUS_GAIN_SCALE;
        report.at(CHORUS_FEEDBACK, "CHORUS_FEEDBACK " + std::to_string(params[CHORUS_FEEDBACK]) +
                                       " is above 100: each chorus stage adds its copy at " + number(gain) +
                                       ", so the chorus can raise the level up to " +
                                       number(std::pow(1.0 + gain, CHORUS_STAGES_PER_CHANNEL)) + " times and clip");
    }
    if (hasEffect(params, EFFECT_DISTORTION) && valueOf(params, DISTORTION_AMOUNT) > 1.0f) {
        // Above 100 the exponent turns negative, and the first table step 2^-15 raised to it
        // exceeds 1: byte 110 gives exponent -0.1 and 2^1.5, about 2.83 times full scale.
        float exponent = 1.0f - valueOf(params, DISTORTION_AMOUNT);
        report.at(DISTORTION_AMOUNT, "DISTORTION_AMOUNT " + std::to_string(params[DISTORTION_AMOUNT]) +
                                         " is above 100: the curve turns over and the quietest samples come out "
                                         "loudest, up to " +
                                         number(std::pow(double(DISTORTION_FIRST_STEP), double(exponent))) +
                                         " times full scale");
    }
}

// The partials of the wavetable lie at bins 1 + (2i - 1) 4 v of spacing v,
// bin 1 being the note: spacing 0 stacks them all on the note, and 12
// (a step of 0.96 bins) puts partial i nearest bin i for the first 25.
const uint8_t HARMONIC_SPACING = 12;

// Settings that pass without a fault but do not do what they seem to.
// A spacing written as 0 is meant.
void checkTraps(Reporter& report, const PieceInstrument& instrument) {
    const uint8_t* params = instrument.params;
    // Only a spacing byte that is 0 and never written is reported; a spacing written as 0 is taken
    // as meant.
    if (params[OSC_VOLUME] != 0 && params[SPECTRUM_HARMONICS] != 0 && params[SPECTRUM_SPACING] == 0 &&
        instrument.paramLines[SPECTRUM_SPACING] == 0) {
        report.at(SPECTRUM_HARMONICS,
                  "SPECTRUM_HARMONICS " + std::to_string(params[SPECTRUM_HARMONICS]) + " asks for " +
                      paramValueText(SPECTRUM_HARMONICS, params[SPECTRUM_HARMONICS]) +
                      ", but SPECTRUM_SPACING is never set and its 0 stacks them all on the note's own frequency, "
                      "so the tone stays a sine; SPECTRUM_SPACING = " + std::to_string(HARMONIC_SPACING) +
                      " lays them out as a harmonic series at the written pitch (SPECTRUM_SPACING = 0 keeps the "
                      "sine)");
    }
    for (int n = 0; n < int(MOD_ROUTES); ++n) {
        const int amount = ROUTE0_AMOUNT + 3 * n;
        // Routes whose source or target reads "none" are skipped. An amount byte of 0 gives ((0 -
        // 0.5) 20)^2 = 100, a large gain, not an off switch.
        if (params[amount] != 0 || paramValueText(ROUTE0_SOURCE + 3 * n, params[ROUTE0_SOURCE + 3 * n]) == "none" ||
            paramValueText(ROUTE0_TARGET + 3 * n, params[ROUTE0_TARGET + 3 * n]) == "none") {
            continue;
        }
        report.at(amount, "ROUTE" + std::to_string(n) + "_AMOUNT is 0, which multiplies route " + std::to_string(n) +
                              "'s source by " + paramValueText(amount, 0) +
                              " (the amount is ((v - 0.5) 20)^2); x1 (byte 55) passes the source as it is");
    }
}

// Left out, OSC_PAN and OSC_OCTAVE are byte 0: hard left, four octaves up.
void checkUnsetPlacement(Reporter& report, const PieceInstrument& instrument) {
    // Copied instruments take their pan and octave from where they started, and a silent
    // oscillator has no placement to warn about.
    if (instrument.copied || instrument.params[OSC_VOLUME] == 0) return;
    if (instrument.paramLines[OSC_PAN] == 0) {
        report.at(-1, "OSC_PAN is never set, so its byte 0 plays the oscillator hard left; write 'pan centre' "
                      "(OSC_PAN = 50) for the middle");
    }
    // A fixed frequency plays without the octave.
    if (instrument.paramLines[OSC_OCTAVE] == 0 && instrument.params[OSC_FIXED_FREQUENCY] == 0) {
        report.at(-1, "OSC_OCTAVE is never set, so its byte 0 plays four octaves above the written notes; write "
                      "'octave 0' (OSC_OCTAVE = 50) for the written pitch");
    }
}

// Bytes above 100 that the reference says do nothing more than 100, and
// effect settings written with no effect of their kind in the chain.
void checkSettings(Reporter& report, const PieceInstrument& instrument) {
    for (int param = 0; param < int(PIECE_PARAM_COUNT); ++param) {
        const ParamReference& reference = paramReference(param);
        uint8_t byte = instrument.params[param];
        // A byte counts as written here only when its line is at or after the instrument's own
        // line; 0 (never set) or an earlier line does not count.
        bool written = instrument.paramLines[param] >= instrument.line;
        // Reserved bytes are skipped, and so are bytes the reference marks as meaning more above
        // 100.
        if (byte > 100 && !reference.aboveHundred && reference.group != GROUP_RESERVED) {
            report.at(param, std::string(reference.name) + " " + std::to_string(byte) +
                                 " does nothing more than 100 (" + paramValueText(param, 100) + "); write " +
                                 reference.name + " = 100");
        }
        if (written && byte != 0 && reference.effectKind != 0 && !hasEffect(instrument.params, reference.effectKind)) {
            // The effect's name comes from EFFECT_KIND_0's word list, indexed by the kind the
            // byte's reference names.
            const char* effect = paramReference(EFFECT_KIND_0).words[reference.effectKind].word;
            report.at(param, std::string(reference.name) + " is set but no effect slot holds the " + effect +
                                 " that reads it; add it to the chain, such as EFFECT_KIND_0 = " + effect);
        }
    }
}

}  // namespace

std::string pieceWarnings(const PieceSource& source, const PieceEvents& events, const std::string& midiWarnings) {
    // Starts from the earlier stages' warnings; all of them are re-sorted with these at the end.
    std::string out = midiWarnings + source.warnings + events.warnings;
    // Only a tempo actually written as 0 is reported; a missing tempo is left to the other stages.
    if (source.hasTempo && source.tempo == 0) {
        out += sourcePlace(source.fileName, source.tempoLine) +
               "warning: tempo 0 makes every row endlessly long: no note of the song is ever played\n";
    }
    for (size_t i = 0; i < source.instruments.size(); ++i) {
        const PieceInstrument& instrument = source.instruments[i];
        Reporter report{source, instrument, out};
        // Events are kept per instrument in the instruments' order; the size test keeps an
        // instrument without an events list from being read past the end.
        if (i < events.perInstrument.size() && playsNotes(events.perInstrument[i])) {
            checkAudible(report, instrument.params);
            checkUnsetPlacement(report, instrument);
        }
        // These four checks run for every instrument, whether or not it plays.
        checkSettings(report, instrument);
        checkTraps(report, instrument);
        checkLowpass(report, instrument.params);
        checkEffects(report, instrument.params);
    }
    bool anyNotes = false;
    for (const std::vector<PieceEvent>& list : events.perInstrument) anyNotes = anyNotes || playsNotes(list);
    // With no sections there is no line to point at, so the warning names only the file; otherwise
    // it points at the first section.
    if (source.sections.empty() && !anyNotes) {
        out += source.fileName + ": warning: the song has no sections and plays no notes: it renders as silence; "
                                 "lay patterns out with 'section NAME BARS' and a line 'INSTRUMENT: patterns'\n";
    } else if (!anyNotes) {
        out += sourcePlace(source.fileName, source.sections.front().line) +
               "warning: no instrument plays a note: the song renders as silence\n";
    }
    // Merges the warnings of every stage into line order, the same ordering readPiece gives
    // errors, each ending in a newline.
    std::vector<std::string> lines;
    addMessages(out, lines);
    putInLineOrder(lines, source.fileName);
    out.clear();
    for (const std::string& line : lines) out += line + "\n";
    return out;
}
