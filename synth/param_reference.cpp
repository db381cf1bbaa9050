// The reference table and the unit conversions behind it. Where the engine
// has a conversion of its own (the gain curve, the filter corners, the
// octave factor, the envelope and LFO steps, the effect kinds) it is called;
// envelope times are measured by stepping an envelope block by block, as a
// voice does, until it leaves the stage.
#include "synth/param_reference.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "effects/chorus.h"
#include "effects/distortion.h"
#include "effects/effect_chain.h"
#include "effects/equaliser.h"
#include "effects/effect_registry.h"
#include "effects/formant_filter.h"
#include "effects/reverb.h"
#include "effects/stereo_delay.h"
#include "support/maths.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"
#include "voice/mod_matrix.h"
#include "voice/voice_filter.h"
#include "wavetable/unison_oscillator.h"

// The five bytes at which every row of the reference table is evaluated, giving its columns 0, 25,
// 50, 75 and 100.
const uint8_t PARAM_LANDMARK_BYTES[PARAM_LANDMARK_COUNT] = {0, 25, 50, 75, 100};

namespace {

// Route source words. A source byte is printed by rounding 4 v to a choice and matching each
// word's byte the same way. With v = byte x 0.01, byte 50 gives 2, which is lfo2.
const ParamWord SOURCE_WORDS[] = {{"none", 0}, {"lfo1", 25}, {"lfo2", 50}, {"env1", 75}, {"env2", 100}};
// Target key k is the byte nearest 100 k / 16 (ties to the even byte);
// key 6 has no reader and no word.
const ParamWord TARGET_WORDS[] = {
    {"none", 0},          {"spectrum_bandwidth", 6}, {"spectrum_damp", 12}, {"spectrum_harmonics", 19},
    {"osc_volume", 25},   {"osc_frequency", 31},     {"osc_detune", 44},    {"unison_spread", 50},
    {"osc_drive", 56},    {"noise_amount", 62},      {"lp_cutoff", 69},     {"lp_resonance", 75},
    {"hp_cutoff", 81},    {"hp_resonance", 88},      {"env1_decay", 94},    {"env2_decay", 100},
};
// Each effect kind's word, from its row.
struct EffectWordList {
    // One word per effect kind, indexed by the kind number.
    ParamWord words[EFFECT_KIND_COUNT];
};
// Builds the effect words from the kind rows. choiceAt later matches a word only when its byte
// times 10 steps rounds back to the same kind, so effectKindByte must keep that true for every
// kind.
EffectWordList effectWordList() {
    EffectWordList list;
    for (int32_t kind = 0; kind < EFFECT_KIND_COUNT; ++kind) {
        list.words[kind] = {EFFECT_KINDS[kind].word, effectKindByte(kind)};
    }
    return list;
}
// The rows are constant data, ready before this runs.
const EffectWordList EFFECT_WORD_LIST = effectWordList();
// A reference to an array, not a pointer, so that WORDS(EFFECT_WORDS) can take its element count
// with sizeof.
const ParamWord (&EFFECT_WORDS)[EFFECT_KIND_COUNT] = EFFECT_WORD_LIST.words;
// LFO shape words at the landmark bytes. The shape text itself comes from the 0.2 thresholds in
// paramValueText. lfoQuantity uses byte 75 (square) to measure depth.
const ParamWord SHAPE_WORDS[] = {{"sine", 0}, {"ramp_up", 25}, {"ramp_down", 50}, {"square", 75}, {"random", 100}};
// Switch words. LP_ON and HP_ON read on above 0.5, and the retrigger switches from 0.5, so byte
// 100 is on for all of them.
const ParamWord SWITCH_WORDS[] = {{"off", 0}, {"on", 100}};

// Shown after the words of each ROUTE*_AMOUNT row. For example, byte 55 has s = 5 and gives 25/25
// = x1, the same as ((0.55 - 0.5) 20)^2 in paramValueText.
const char* const AMOUNT_FORM = "a factor such as x1.44: byte 50 + s is x s*s/25 (x0 to x10.24 by byte 100)";

// Expands to the list and its element count. It only works on a true array, because sizeof of a
// pointer would give the wrong count.
#define WORDS(list) list, uint32_t(sizeof(list) / sizeof(list[0]))
// The empty word list: a null pointer and a count of 0, which paramValueText and the table print
// as "-".
#define NO_WORDS nullptr, 0

// Shared by every reserved row.
const char* const NOT_READ = "Reserved: carried in the image, read by nothing.";
// Shared as the above-100 text of the level and band gain rows.
const char* const LOUDER = "louder still, on the same curve";

// One row per parameter, indexed by parameter number, so rows must stay in parameter-id order. The
// route rows run source, amount, target for each route, and paramValueText depends on that. A null
// above-100 text prints as "nothing more". The last field is 0 except on the effect settings rows,
// and nothing in this file reads it.
const ParamReference REFERENCE[PARAM_COUNT] = {
    {"VOLUME", GROUP_OSCILLATOR, "Gain with which each voice (oscillator and noise) is mixed into the instrument.",
     "louder still: the gain grows by 0.2 a byte, to +32 dB at 255", NO_WORDS, nullptr, 0},
    {"RESERVED_1", GROUP_RESERVED, NOT_READ, nullptr, NO_WORDS, nullptr, 0},
    {"SPECTRUM_BANDWIDTH", GROUP_SPECTRUM, "How much wider each higher partial's peak is (a breathier, noisier tone).",
     "wider peaks still", NO_WORDS, nullptr, 0},
    {"SPECTRUM_HARMONICS", GROUP_SPECTRUM, "Number of partials in the wavetable: 1 (a sine) at 0 up to 65.", nullptr,
     NO_WORDS, nullptr, 0},
    {"SPECTRUM_DAMP", GROUP_SPECTRUM, "How fast the partials fall off: partial i has amplitude 1 / i^(1 + v).",
     "steeper fall-off still", NO_WORDS, nullptr, 0},
    {"SPECTRUM_DRIFT", GROUP_SPECTRUM, "Depth and speed of a slow drift of the spectrum; 0 keeps it still.",
     "faster, deeper drift", NO_WORDS, nullptr, 0},
    {"RESERVED_6", GROUP_RESERVED, NOT_READ, nullptr, NO_WORDS, nullptr, 0},
    {"OSC_VOLUME", GROUP_OSCILLATOR, "Oscillator level, times the note's velocity; 0 silences the oscillator.", LOUDER,
     NO_WORDS, nullptr, 0},
    {"OSC_PAN", GROUP_OSCILLATOR,
     "Oscillator balance: 0 hard left, 50 centre, 100 hard right (write pan left N / pan right N).",
     "the left channel turns negative (phase-inverted) and grows", NO_WORDS, nullptr, 0},
    {"PITCH_RANDOM", GROUP_OSCILLATOR, "Random pitch offset drawn for each note, up to the value shown either way.",
     "larger offsets", NO_WORDS, nullptr, 0},
    {"OSC_OCTAVE", GROUP_OSCILLATOR,
     "Octave shift: 50 plays as written; each 12.5 bytes is one octave, 0 is 4 up, 100 is 4 down "
     "(write octave N).",
     nullptr, NO_WORDS, nullptr, 0},
    {"GLIDE", GROUP_OSCILLATOR,
     "Glide from the last note's pitch: each block moves 1/(10 v + 1) of the way; the value is the time to "
     "go half way. 0: none.",
     "slower glides", NO_WORDS, nullptr, 0},
    {"OSC_DETUNE", GROUP_OSCILLATOR, "Left/right detune: the left channel plays higher and the right lower by this.",
     "wider detune", NO_WORDS, nullptr, 0},
    {"OSC_FIXED_FREQUENCY", GROUP_OSCILLATOR,
     "A fixed frequency for every note (drums), ignoring octave and detune; 0 plays the notes' pitch.",
     "higher, up to 6,503 Hz at 255", NO_WORDS, nullptr, 0},
    {"POLYPHONY", GROUP_OSCILLATOR, "How many voices new notes may take: 1 at 0 to 16 at 100.", nullptr, NO_WORDS,
     nullptr, 0},
    {"OSC_DRIVE", GROUP_OSCILLATOR, "Drive into a hard clip of the wavetable: 0 clean, higher is harsher.",
     "harder clipping", NO_WORDS, nullptr, 0},
    {"UNISON_COUNT", GROUP_OSCILLATOR, "Number of unison pairs (left/right voices) per note: 1 to 10.", nullptr,
     NO_WORDS, nullptr, 0},
    {"UNISON_SPREAD", GROUP_OSCILLATOR, "Frequency step between one unison pair and the next.", "wider spread",
     NO_WORDS, nullptr, 0},
    {"SPECTRUM_SPACING", GROUP_SPECTRUM,
     "Distance between the partials, in bins of the wavetable's spectrum (8 v bins; bin 1 is the note).",
     "wider spacing", NO_WORDS, nullptr, 0},
    {"RESERVED_19", GROUP_RESERVED, NOT_READ, nullptr, NO_WORDS, nullptr, 0},
    {"RESERVED_20", GROUP_RESERVED, NOT_READ, nullptr, NO_WORDS, nullptr, 0},
    {"RESERVED_21", GROUP_RESERVED, NOT_READ, nullptr, NO_WORDS, nullptr, 0},
    {"RESERVED_22", GROUP_RESERVED, NOT_READ, nullptr, NO_WORDS, nullptr, 0},
    {"NOISE_AMOUNT", GROUP_NOISE, "Noise level, times the note's velocity.", LOUDER, NO_WORDS, nullptr, 0},
    {"NOISE_FREQUENCY", GROUP_NOISE,
     "Centre of the noise band: a highpass at FREQUENCY - BANDWIDTH and a lowpass at FREQUENCY + BANDWIDTH; "
     "the value is the corner of each with no bandwidth.",
     "raises the band's lower edge", NO_WORDS, nullptr, 0},
    {"NOISE_BANDWIDTH", GROUP_NOISE, "Half width of the noise band; 99 and up leave the noise unfiltered.", nullptr,
     NO_WORDS, nullptr, 0},
    {"LP_ON", GROUP_LOWPASS, "Switches the voice lowpass on (bytes 51 and up).", nullptr, WORDS(SWITCH_WORDS), nullptr,
     0},
    {"LP_CUTOFF", GROUP_LOWPASS,
     "Corner of the voice lowpass (a resonant ladder); the corner rises with the square of the byte.", nullptr,
     NO_WORDS, nullptr, 0},
    {"LP_RESONANCE", GROUP_LOWPASS, "Resonance of the voice lowpass; the filter holds it at 0.9 (byte 90).", nullptr,
     NO_WORDS, nullptr, 0},
    {"HP_ON", GROUP_HIGHPASS, "Switches the voice highpass on (bytes 51 and up).", nullptr, WORDS(SWITCH_WORDS),
     nullptr, 0},
    {"HP_CUTOFF", GROUP_HIGHPASS, "Corner of the voice highpass; the corner rises with the square of the byte.",
     nullptr, NO_WORDS, nullptr, 0},
    {"HP_RESONANCE", GROUP_HIGHPASS, "Resonance of the voice highpass; the filter holds it at 0.9 (byte 90).", nullptr,
     NO_WORDS, nullptr, 0},
#define ENVELOPE(n, group)                                                                                      \
    {"ENV" #n "_ATTACK", group, "Time envelope " #n " takes to rise from 0 to full.",                             \
     "slower; from 103 up it never rises", NO_WORDS, nullptr, 0},                                                \
        {"ENV" #n "_DECAY", group,                                                                               \
         "Time envelope " #n " takes to fall from full to a sustain of 0 (with curve 0; 0 ends at once).",       \
         "slower; from 103 up it never falls", NO_WORDS, nullptr, 0},                                            \
        {"ENV" #n "_SUSTAIN", group, "Level envelope " #n " holds while the key is down, as a factor of full.",  \
         "holds above full, jumping up after the attack", NO_WORDS, nullptr, 0},                                 \
        {"ENV" #n "_RELEASE", group,                                                                             \
         "Time envelope " #n " takes to fall from full to silence after the key is let go (with curve 0).",      \
         "slower; from 103 up it never ends", NO_WORDS, nullptr, 0},                                             \
        {"ENV" #n "_CURVE", group,                                                                               \
         "Shape of the decay and release: 0 falls in a straight line, higher values slow the end.", "more bent", \
         NO_WORDS, nullptr, 0}
    ENVELOPE(1, GROUP_ENVELOPE_1), ENVELOPE(2, GROUP_ENVELOPE_2),
#undef ENVELOPE
#define LFO(n, group)                                                                                           \
    {"LFO" #n "_RATE", group, "Speed of LFO " #n ".", "faster", NO_WORDS, nullptr, 0},                           \
        {"LFO" #n "_DEPTH", group, "How far LFO " #n " swings: the part of its output that moves (depth squared).", \
         "swings past zero", NO_WORDS, nullptr, 0},                                                              \
        {"LFO" #n "_SHAPE", group,                                                                               \
         "Waveform of LFO " #n ": sine to 20, rising ramp to 40, falling ramp to 60, square to 80, random steps " \
         "above.",                                                                                               \
         nullptr, WORDS(SHAPE_WORDS), nullptr, 0},                                                               \
        {"LFO" #n "_RETRIGGER", group,                                                                           \
         "on (50 and up): each new note starts LFO " #n " at phase 0; off: it continues the instrument's "        \
         "running phase.",                                                                                       \
         nullptr, WORDS(SWITCH_WORDS), nullptr, 0}
    LFO(1, GROUP_LFO_1), LFO(2, GROUP_LFO_2),
#undef LFO
#define ROUTE(n)                                                                                                   \
    {"ROUTE" #n "_SOURCE", GROUP_ROUTES, "What route " #n " follows (an LFO or an envelope); none switches it off.", \
     "from 113 up no source: the route is off", WORDS(SOURCE_WORDS), nullptr, 0},                                              \
        {"ROUTE" #n "_AMOUNT", GROUP_ROUTES,                                                                       \
         "Strength of route " #n ": the source times this factor, ((v - 0.5) 20)^2, scales the target; 55 is x1.",             \
         "stronger still, up to x1056.25", NO_WORDS, AMOUNT_FORM, 0},                                              \
        {"ROUTE" #n "_TARGET", GROUP_ROUTES, "What route " #n " scales; none switches it off.",                    \
         "from 104 up no target: the route is off", WORDS(TARGET_WORDS), nullptr, 0}
    ROUTE(0), ROUTE(1), ROUTE(2), ROUTE(3), ROUTE(4), ROUTE(5), ROUTE(6), ROUTE(7), ROUTE(8), ROUTE(9),
#undef ROUTE
#define SLOT(n)                                                                                                    \
    {"EFFECT_KIND_" #n, GROUP_EFFECTS, "The effect in chain slot " #n "; the slots run in order, 0 first.", nullptr, \
     WORDS(EFFECT_WORDS), nullptr, 0}
    SLOT(0), SLOT(1), SLOT(2), SLOT(3), SLOT(4), SLOT(5), SLOT(6), SLOT(7), SLOT(8), SLOT(9),
#undef SLOT
    {"DISTORTION_AMOUNT", GROUP_EFFECTS, "Distortion: bends the wave by the exponent shown; 0 leaves it clean.",
     "the curve turns over: louder, then inverted", NO_WORDS, nullptr, 1},
    {"CHORUS_RATE", GROUP_EFFECTS, "Chorus: speed of the delay sweep.", "faster", NO_WORDS, nullptr, 3},
    {"CHORUS_DEPTH", GROUP_EFFECTS, "Chorus: the longest delay of the sweep (it is held between 1 and 10 ms).",
     "the sweep stays longer at 10 ms", NO_WORDS, nullptr, 3},
    {"DELAY_TIME_LEFT", GROUP_EFFECTS, "Delay: the left echo's time.", "longer, up to 2,550 ms", NO_WORDS, nullptr, 2},
    {"DELAY_TIME_RIGHT", GROUP_EFFECTS, "Delay: the right echo's time.", "longer, up to 2,550 ms", NO_WORDS, nullptr,
     2},
    {"DELAY_FEEDBACK", GROUP_EFFECTS, "Delay: how much of each echo comes back.", "each echo louder than the last",
     NO_WORDS, nullptr, 2},
    {"REVERB_ROOM_SIZE", GROUP_EFFECTS, "Reverb: feedback of the combs, a longer tail as it grows.",
     "feedback reaches 1 at 108: a tail that never dies", NO_WORDS, nullptr, 5},
    {"REVERB_DAMPING", GROUP_EFFECTS, "Reverb: how fast the tail loses its highs.", "past full damping", NO_WORDS,
     nullptr, 5},
    {"REVERB_WET", GROUP_EFFECTS, "Reverb: level of the reverb (wet x3 v) against the dry sound (x2 (1 - v)).",
     "the dry sound turns negative", NO_WORDS, nullptr, 5},
    {"REVERB_WIDTH", GROUP_EFFECTS, "Reverb: stereo width of the tail; 0 sends each side's reverb to both.",
     "wider than the sides, phase-inverted across", NO_WORDS, nullptr, 5},
    {"FLANGER_LFO_RATE", GROUP_EFFECTS, "Flanger: speed of the triangle sweep.", "faster", NO_WORDS, nullptr, 4},
    {"FLANGER_LFO_LIMIT", GROUP_EFFECTS, "Flanger: where the rising sweep turns.", "a longer sweep", NO_WORDS,
     nullptr, 4},
    {"FLANGER_DEPTH", GROUP_EFFECTS, "Flanger: how far the delay sweeps.", "a deeper sweep", NO_WORDS, nullptr, 4},
    {"FLANGER_FEEDBACK", GROUP_EFFECTS, "Flanger: how much of the delayed sound comes back.", "runaway feedback",
     NO_WORDS, nullptr, 4},
    {"CHORUS_FEEDBACK", GROUP_EFFECTS, "Chorus: level of the delayed copy in each stage.", "louder copies", NO_WORDS,
     nullptr, 3},
    {"FORMANT_VOWEL", GROUP_EFFECTS, "Formant filter: which of the 5 vowel sets (0 to 4).", nullptr, NO_WORDS,
     nullptr, 6},
    {"FORMANT_MIX", GROUP_EFFECTS, "Formant filter: filtered sound against the input (0 dry, 100 all filtered).",
     "the input turns negative", NO_WORDS, nullptr, 6},
    {"EQ_LOW_GAIN", GROUP_EFFECTS, "Equaliser: gain of the low band (50 leaves it as it is).", LOUDER, NO_WORDS,
     nullptr, 7},
    {"EQ_MID_GAIN", GROUP_EFFECTS, "Equaliser: gain of the middle band (50 leaves it as it is).", LOUDER, NO_WORDS,
     nullptr, 7},
    {"EQ_HIGH_GAIN", GROUP_EFFECTS, "Equaliser: gain of the high band (50 leaves it as it is).", LOUDER, NO_WORDS,
     nullptr, 7},
};

// Indexed by ParamGroup, so the order must match the enum. It is also the order of the sections in
// the reference text.
const char* const GROUP_NAMES[PARAM_GROUP_COUNT] = {
    "oscillator",  "spectrum", "noise", "lowpass", "highpass", "envelope 1", "envelope 2",
    "LFO 1",       "LFO 2",    "routes", "effects", "reserved",
};

// Length of one block in seconds. It turns block counts from envelope and glide stepping into
// time.
const double BLOCK_SECONDS = double(BLOCK_FRAMES) / double(SAMPLE_RATE);
// One cycle in radians. It turns LFO and chorus phase steps into Hz.
const double CYCLE_RADIANS = 6.283185307179586;
// Envelopes slower than this are reported as such rather than stepped on.
const uint32_t LONGEST_MEASURED_BLOCKS = 60 * SAMPLE_RATE / BLOCK_FRAMES;

// Formats one double. Text longer than 63 characters is cut off by snprintf.
std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// Three significant figures at most, without an exponent.
std::string figure(double value) {
    // Near-integers and magnitudes of 100 and up print with no decimals. For example, 2.9999999
    // prints "3", 12.345 prints "12.3", 0.5 prints "0.50" and 0.004 prints "0.0040".
    double size = std::fabs(value);
    if (size >= 100.0 || std::fabs(value - std::round(value)) < 1e-5 * (size + 1.0)) return printed("%.0f", value);
    if (size >= 10.0) return printed("%.1f", value);
    if (size >= 0.01) return printed("%.2f", value);
    return printed("%.4f", value);
}

std::string decibels(double gain) {
    // Zero prints "silent". A negative gain prints its magnitude behind "inverted", so -2 gives
    // "inverted, +6.0 dB" and 0.5 gives "-6.0 dB".
    if (!(gain > 0.0)) return gain == 0.0 ? "silent" : "inverted, " + decibels(-gain);
    return printed("%+.1f dB", 20.0 * std::log10(gain));
}

std::string milliseconds(double seconds) {
    // Below a second the value is shown in ms. For example, 0.25 gives "250 ms" and 1.5 gives
    // "1.50 s".
    return seconds >= 1.0 ? figure(seconds) + " s" : figure(seconds * 1000.0) + " ms";
}

std::string hertz(double hz) { return figure(hz) + " Hz"; }
std::string factor(double value) { return "x" + figure(value); }
// Singular only for exactly one.
std::string counted(int32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The stage an envelope of these parameters leaves after `from`, timed in
// blocks by stepping it as a voice does; 0 when it does not within a minute.
uint32_t envelopeBlocks(int firstParam, float attack, float decay, float sustain, float release, int32_t stage) {
    // Each call uses a fresh table set with only the sample rate filled in. step reads it as a
    // voice's tables would.
    std::unique_ptr<SynthTables> tables(new SynthTables());
    tables->sampleRate = SAMPLE_RATE;
    // Every other parameter is 0, including this envelope's curve. The measured times are
    // therefore for curve 0, as the rows say.
    float params[PARAM_COUNT] = {};
    params[firstParam] = attack;
    params[firstParam + 1] = decay;
    params[firstParam + 2] = sustain;
    params[firstParam + 3] = release;
    Envelope envelope;
    envelope.start();
    uint32_t blocks = 0;
    // The loop allows three minutes in total, so that earlier stages can pass before the measured
    // one. The measured stage alone is limited to a minute by the break below.
    for (uint32_t n = 0; n < 3 * LONGEST_MEASURED_BLOCKS; ++n) {
        // The key is let go only when measuring release, and only once sustain is reached.
        // Otherwise the envelope behaves as if the key were held.
        if (envelope.stage == STAGE_SUSTAIN && stage == STAGE_RELEASE) envelope.release();
        int32_t before = envelope.stage;
        envelope.step(*tables, params, firstParam, 1.0f);
        // Counts each step that began in the measured stage. If the attack takes three steps, the
        // third one leaves it and 3 is returned.
        if (before == stage) ++blocks;
        if (before == stage && envelope.stage != stage) return blocks;
        // More than a minute in the stage counts as never ending. The 0 returned is what
        // envelopeSeconds reads as false.
        if (blocks > LONGEST_MEASURED_BLOCKS) break;
    }
    return 0;
}

// Seconds an envelope stage of this byte takes; false when it never ends.
bool envelopeSeconds(int param, float v, double& seconds) {
    // Assumes each envelope's parameters run attack, decay, sustain, release, and that envelope
    // 2's follow envelope 1's. Only attack, decay and release reach this function, from
    // paramQuantity.
    int first = param < ENV2_ATTACK ? ENV1_ATTACK : ENV2_ATTACK;
    int which = param - first;
    // Attack is measured rising to a sustain of 1. Decay falls from full to a sustain of 0.
    // Release falls from a sustain of 1, so every stage spans full scale.
    uint32_t blocks = which == 0   ? envelopeBlocks(first, v, 0.0f, 1.0f, 0.0f, STAGE_ATTACK)
                      : which == 1 ? envelopeBlocks(first, 0.0f, v, 0.0f, 0.0f, STAGE_DECAY)
                                   : envelopeBlocks(first, 0.0f, 0.0f, 1.0f, v, STAGE_RELEASE);
    // A count of 0 gives 0 seconds and false, which prints as "never".
    seconds = double(blocks) * BLOCK_SECONDS;
    return blocks != 0;
}

// LFO speed in Hz from the phase one step moves; its swing from the square
// shape's high and low halves.
double lfoQuantity(int param, float v) {
    // A fresh table set with only the sample rate, as in envelopeBlocks.
    std::unique_ptr<SynthTables> tables(new SynthTables());
    tables->sampleRate = SAMPLE_RATE;
    int first = param < LFO2_RATE ? LFO1_RATE : LFO2_RATE;
    float params[PARAM_COUNT] = {};
    Lfo lfo;
    // Rate: the phase one step moves from 0, in radians, divided by 2π and by the block length.
    // This gives cycles per second.
    if (param == first) {
        params[first] = v;
        lfo.setPhase(0.0f);
        lfo.step(*tables, params, first);
        return double(lfo.phase) / CYCLE_RADIANS / BLOCK_SECONDS;
    }
    // Depth: the shape is square (byte 75) and the rate stays 0. The output at phase 0 is compared
    // with the output three quarters of a cycle on, and their difference is returned as the swing.
    params[first + 1] = v;
    params[first + 2] = paramFromByte(75);
    lfo.setPhase(0.0f);
    float high = lfo.step(*tables, params, first);
    lfo.setPhase(float(CYCLE_RADIANS * 0.75));
    float low = lfo.step(*tables, params, first);
    return double(high) - double(low);
}

// Only an exact byte match counts. The empty result becomes "-" in paramValueText.
std::string wordAt(const ParamReference& reference, uint8_t byte) {
    for (uint32_t i = 0; i < reference.wordCount; ++i) {
        if (reference.words[i].byte == byte) return reference.words[i].word;
    }
    return "";
}

// The word of the choice the engine makes at this byte.
std::string choiceAt(const ParamReference& reference, int32_t choice, int32_t steps) {
    // Maps each word's byte to a choice with the same rounding the caller used, and returns the
    // first that equals the engine's choice. A choice with no word prints "none". For example,
    // target byte 38 gives 6.08, which rounds to 6, which has no word.
    for (uint32_t i = 0; i < reference.wordCount; ++i) {
        if (roundToInt(paramFromByte(reference.words[i].byte) * float(steps)) == choice) return reference.words[i].word;
    }
    return "none";
}

}  // namespace

// param must be below PARAM_COUNT; it is not checked.
const ParamReference& paramReference(int param) { return REFERENCE[param]; }

const char* paramGroupName(ParamGroup group) { return GROUP_NAMES[group]; }

// Picks the unit a row is printed in. UNIT_NONE rows get their text from the special cases in
// paramValueText or from their words.
ParamUnit paramUnit(int param) {
    switch (param) {
        case VOLUME:
        case OSC_VOLUME:
        case NOISE_AMOUNT:
        case ENV1_SUSTAIN:
        case ENV2_SUSTAIN:
        case EQ_LOW_GAIN:
        case EQ_MID_GAIN:
        case EQ_HIGH_GAIN:
            return UNIT_GAIN;
        case PITCH_RANDOM:
        case OSC_DETUNE:
        case OSC_FIXED_FREQUENCY:
        case UNISON_SPREAD:
        case LP_CUTOFF:
        case HP_CUTOFF:
        case LFO1_RATE:
        case LFO2_RATE:
        case CHORUS_RATE:
            return UNIT_HERTZ;
        case GLIDE:
        case ENV1_ATTACK:
        case ENV1_DECAY:
        case ENV1_RELEASE:
        case ENV2_ATTACK:
        case ENV2_DECAY:
        case ENV2_RELEASE:
        case CHORUS_DEPTH:
        case DELAY_TIME_LEFT:
        case DELAY_TIME_RIGHT:
            return UNIT_SECONDS;
        case OSC_OCTAVE:
            return UNIT_SEMITONES;
        case SPECTRUM_DRIFT:
        case OSC_DRIVE:
        case NOISE_BANDWIDTH:
        case LP_RESONANCE:
        case HP_RESONANCE:
        case ENV1_CURVE:
        case ENV2_CURVE:
        case LFO1_DEPTH:
        case LFO2_DEPTH:
        case CHORUS_FEEDBACK:
        case DELAY_FEEDBACK:
        case REVERB_ROOM_SIZE:
        case REVERB_DAMPING:
        case REVERB_WIDTH:
        case FLANGER_LFO_RATE:
        case FLANGER_LFO_LIMIT:
        case FLANGER_DEPTH:
        case FLANGER_FEEDBACK:
        case FORMANT_MIX:
            return UNIT_FACTOR;
        default:
            return UNIT_NONE;
    }
}

const char* paramUnitWords(ParamUnit unit) {
    // Indexed by ParamUnit, so the order must match the enum. UNIT_NONE gives "".
    static const char* const WORDS_OF_UNIT[] = {"", "dB", "Hz, kHz", "ms, s", "st, ct", "x, %"};
    return WORDS_OF_UNIT[unit];
}

// Puts the quantity in the unit's base: a gain factor, Hz, seconds, semitones or a plain factor.
// It returns false when there is none: fixed frequency at byte 0, an envelope stage that never
// ends, a noise bandwidth of 0.99 and up, or a row with no unit.
bool paramQuantity(int param, uint8_t byte, double& value) {
    const float v = paramFromByte(byte);
    switch (param) {
        case VOLUME:
            value = gainFromParam(v);
            return true;
        case OSC_VOLUME:
            // For example, byte 25 gives x1 (+0.0 dB) and byte 50 gives x2 (+6.0 dB).
            value = double(v) * 4.0;
            return true;
        case EQ_LOW_GAIN:
        case EQ_MID_GAIN:
        case EQ_HIGH_GAIN:
            value = equaliserGain(v);
            return true;
        case PITCH_RANDOM:
            // The cube keeps small bytes fine-grained. For example, byte 50 gives 0.125 x 8 = 1 Hz
            // either way.
            value = std::pow(double(v), 3.0) * 8.0;
            return true;
        case OSC_DETUNE:
            // For example, byte 50 gives 0.125 x 10 = 1.25 Hz.
            value = std::pow(double(v), 3.0) * 10.0;
            return true;
        case OSC_FIXED_FREQUENCY:
            // For example, byte 100 gives 1,000 Hz and byte 255 gives 2.55² x 1,000, about 6,503
            // Hz.
            value = double(v) * double(v) * 1000.0;
            return byte != 0;
        case UNISON_SPREAD:
            // For example, byte 50 gives 0.0625 x 10 = 0.625 Hz between pairs.
            value = std::pow(double(v), 4.0) * 10.0;
            return true;
        case LP_CUTOFF:
            value = filterCornerHz(v, FILTER_LOWPASS);
            return true;
        case HP_CUTOFF:
            value = filterCornerHz(v, FILTER_HIGHPASS);
            return true;
        case LFO1_RATE:
        case LFO2_RATE:
        case LFO1_DEPTH:
        case LFO2_DEPTH:
            value = lfoQuantity(param, v);
            return true;
        case CHORUS_RATE:
            // The phase speed in radians, divided by 2π, gives Hz.
            value = double(v) * double(v) * double(CHORUS_SPEED_SCALE) / CYCLE_RADIANS;
            return true;
        case GLIDE: {
            // Byte 0 does not glide: no time at all.
            double keep = 1.0 - 1.0 / (10.0 * double(v) + 1.0);
            // Each block keeps `keep` of the distance left, so the half-way time is ceil(log 0.5 /
            // log keep) blocks. For example, byte 10 gives keep 0.5, which is 1 block, and byte
            // 100 gives keep 10/11, which is 8 blocks.
            value = byte == 0 ? 0.0 : std::ceil(std::log(0.5) / std::log(keep)) * BLOCK_SECONDS;
            return true;
        }
        case ENV1_ATTACK:
        case ENV1_DECAY:
        case ENV1_RELEASE:
        case ENV2_ATTACK:
        case ENV2_DECAY:
        case ENV2_RELEASE:
            return envelopeSeconds(param, v, value);
        case CHORUS_DEPTH: {
            value = double(chorusDelayMs(1.0f, v)) / 1000.0;  // where the sine peaks
            return true;
        }
        case DELAY_TIME_LEFT:
        case DELAY_TIME_RIGHT:
            value = double(delayMilliseconds(v)) / 1000.0;
            return true;
        case OSC_OCTAVE:
            // A factor of 2 is +12 semitones. Byte 0, four octaves up, gives +48.
            value = 12.0 * std::log2(double(octaveFactor(v)));
            return true;
        case OSC_DRIVE:
            // For example, byte 0 drives x1 and byte 100 drives x33.
            value = double(v) * 32.0 + 1.0;
            return true;
        case NOISE_BANDWIDTH:
            value = v;
            // 0.99 and up leave the noise unfiltered, so there is no factor to show.
            return v < 0.99f;
        case LP_RESONANCE:
        case HP_RESONANCE:
            value = filterResonance(v);
            return true;
        case CHORUS_FEEDBACK:
            value = double(chorusCopyGain(v));
            return true;
        case REVERB_ROOM_SIZE:
            value = double(reverbCombFeedback(v));
            return true;
        case REVERB_DAMPING:
            value = double(reverbCombDamping(v));
            return true;
        default:
            // The rest of the gains and factors are the value itself.
            value = v;
            // Only rows with a unit have a value. The rest report false.
            return paramUnit(param) != UNIT_NONE;
    }
}

// The text in one landmark cell. Routes and effect kinds are printed as the choice the engine
// makes, unit rows through paramQuantity, and the rest through special cases, then words.
std::string paramValueText(int param, uint8_t byte) {
    const ParamReference& reference = REFERENCE[param];
    const float v = paramFromByte(byte);
    // Route rows come in threes (source, amount, target), so the remainder tells them apart.
    if (param >= ROUTE0_SOURCE && param <= ROUTE9_TARGET) {
        switch ((param - ROUTE0_SOURCE) % 3) {
            case 0:
                // Four steps. For example, byte 113 gives 4.52, which rounds to 5; no word has
                // that choice, so it prints "none".
                return choiceAt(reference, roundToInt(4.0f * v), 4);
            case 1: {
                // The amount is squared, so bytes 45 and 55 both give x1 and byte 50 gives x0.
                const float centred = (v - 0.5f) * 20.0f;
                return factor(centred * centred);
            }
            default:
                // Sixteen steps. For example, byte 104 gives 16.64, which rounds to 17 and prints
                // "none".
                return choiceAt(reference, roundToInt(16.0f * v), 16);
        }
    }
    // Ten steps, matched against the kind number wantedEffectKind returns.
    if (param >= EFFECT_KIND_0 && param <= EFFECT_KIND_9) return choiceAt(reference, wantedEffectKind(v), 10);
    double quantity = 0.0;
    const bool valued = paramQuantity(param, byte, quantity);
    switch (paramUnit(param)) {
        case UNIT_GAIN:
            return decibels(quantity);
        case UNIT_HERTZ:
            // Byte 0 means the notes' own pitch is played.
            if (param == OSC_FIXED_FREQUENCY && !valued) return "off";
            // The random offset is drawn up to this value, so it is marked as a limit.
            return (param == PITCH_RANDOM ? "up to " : "") + hertz(quantity);
        case UNIT_SECONDS:
            // Byte 0 is shown as "none" rather than as a time of 0.
            if (param == GLIDE && byte == 0) return "none";
            return valued ? milliseconds(quantity) : "never";
        case UNIT_SEMITONES:
            return printed("%+.0f semitones", quantity);
        case UNIT_FACTOR:
            // Among factor rows only NOISE_BANDWIDTH can report false, at 0.99 and up.
            return valued ? factor(quantity) : "unfiltered";
        default:
            break;
    }
    switch (param) {
        case SPECTRUM_BANDWIDTH:
            return "+" + figure(v) + " bins a partial";
        case SPECTRUM_HARMONICS: {
            int32_t rounded = roundToInt(v * 64.0f);
            // For example, byte 0 gives 1 partial and byte 100 gives 65. Bytes above 100 are held
            // at 65.
            return counted((rounded > 64 ? 64 : rounded) + 1, "partial", "partials");
        }
        case SPECTRUM_DAMP:
            return "1/i^" + figure(double(v) + 1.0);
        case OSC_PAN: {
            // Below centre the left channel stays full and the right channel scales down. For
            // example, byte 25 gives left x1, right x0.50. Above 100 the left goes negative: byte
            // 150 gives x-1.
            double left = v <= 0.5f ? 1.0 : 1.0 - (double(v) - 0.5) * 2.0;
            double right = v < 0.5f ? double(v) * 2.0 : 1.0;
            return "left x" + figure(left) + ", right x" + figure(right);
        }
        case POLYPHONY:
            return counted(int32_t(polyphonyOf(v)), "voice", "voices");
        case UNISON_COUNT: {
            // For example, byte 0 gives 1 pair and byte 100 gives 10. Larger bytes are held at
            // MAX_UNISON_PAIRS.
            int32_t pairs = roundToInt(v * 9.0f) + 1;
            return counted(pairs > int32_t(MAX_UNISON_PAIRS) ? int32_t(MAX_UNISON_PAIRS) : pairs, "pair", "pairs");
        }
        case SPECTRUM_SPACING:
            return figure(double(v) * 8.0) + " bins";
        case NOISE_FREQUENCY:
            // With no bandwidth the band's two corners sit here, so both filter curves are shown
            // at this byte.
            return hertz(filterCornerHz(v, FILTER_HIGHPASS)) + " / " + hertz(filterCornerHz(v, FILTER_LOWPASS));
        case LP_ON:
        case HP_ON:
            // Byte 50 is off and 51 is on.
            return v > 0.5f ? "on" : "off";
        case LFO1_SHAPE:
        case LFO2_SHAPE:
            // Each shape covers a fifth of the range, so the landmark bytes 0, 25, 50, 75 and 100
            // fall on the five shapes in order.
            return v < 0.2f ? "sine" : v < 0.4f ? "ramp_up" : v < 0.6f ? "ramp_down" : v < 0.8f ? "square" : "random";
        case LFO1_RETRIGGER:
        case LFO2_RETRIGGER:
            // Unlike the filter switches, byte 50 is already on.
            return v < 0.5f ? "off" : "on";
        case DISTORTION_AMOUNT:
            return "exponent " + figure(double(distortionExponent(v)));
        case REVERB_WET:
            return "wet x" + figure(double(reverbWetGain(v))) + ", dry x" + figure(double(reverbDryGain(v)));
        case FORMANT_VOWEL:
            return "set " + figure(formantSet(v));
        default:
            break;
    }
    // Reached by the reserved rows, which have no words and so print "-".
    std::string word = wordAt(reference, byte);
    return word.empty() ? "-" : word;
}

// Builds the Markdown table with one section per group in GROUP_NAMES order. Each section scans
// every parameter and keeps that group's rows in parameter-number order.
std::string parameterReferenceText() {
    std::string text =
        "# Instrument parameters\n\n"
        "Each instrument has 110 parameters, each a byte from 0 to 255 (sources and the plugin use 0 to 100). "
        "The engine holds a byte as byte x 0.01. The values at the landmark bytes are computed by the engine's "
        "own code. A parameter a source leaves out is byte 0; `instrument NAME from init` starts from a plain, "
        "centred tone instead. A value may also be written in the units its row names (`LP_CUTOFF = 800Hz`, "
        "`VOLUME = -6dB`, `ENV1_ATTACK = 120ms`, `DELAY_FEEDBACK = x0.5` or `50%`): the compiler takes the byte "
        "nearest to it and warns when that byte misses by more than 5 % (0.5 dB, 5 cents).\n";
    for (int group = 0; group < PARAM_GROUP_COUNT; ++group) {
        text += std::string("\n## ") + GROUP_NAMES[group] + "\n\n";
        text += "| # | name | what it does | above 100 | words | units | 0 | 25 | 50 | 75 | 100 |\n";
        text += "|---|---|---|---|---|---|---|---|---|---|---|\n";
        for (int param = 0; param < int(PARAM_COUNT); ++param) {
            const ParamReference& r = REFERENCE[param];
            if (r.group != group) continue;
            std::string words;
            for (uint32_t i = 0; i < r.wordCount; ++i) {
                words += (i ? ", " : "") + std::string(r.words[i].word) + " (" + std::to_string(r.words[i].byte) + ")";
            }
            // The word form, when there is one, is appended after the words with "; ".
            if (r.wordForm) words += (words.empty() ? "" : "; ") + std::string(r.wordForm);
            // A row without above-100 text reads "nothing more", and a row without a unit shows
            // "-".
            text += "| " + std::to_string(param) + " | `" + r.name + "` | " + r.does + " | " +
                    (r.aboveHundred ? r.aboveHundred : "nothing more") + " | " + (words.empty() ? "-" : words) + " | " +
                    (paramUnit(param) == UNIT_NONE ? "-" : paramUnitWords(paramUnit(param))) + " |";
            // One cell per landmark byte, each printed by paramValueText.
            for (uint8_t byte : PARAM_LANDMARK_BYTES) text += " " + paramValueText(param, byte) + " |";
            text += "\n";
        }
    }
    return text;
}
