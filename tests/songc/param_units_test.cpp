// Values written in units compile to the byte whose value, by the
// reference's conversion, is nearest on the unit's scale; a byte that
// misses says so with its neighbours, and a unit the parameter does not
// take is an error naming the ones it does.
#include <gtest/gtest.h>

#include <cmath>

#include "param_units.h"
#include "piece_source.h"
#include "piece_parser.h"
#include "synth/constants.h"
#include "synth/param_id.h"
#include "synth/param_reference.h"

namespace {

// The outcome of parsing one instrument line: whether it parsed, the source with its warnings, and
// the error text.
struct Parsed {
    bool ok;
    PieceSource source;
    std::string error;
};

Parsed parse(const std::string& line) {
    Parsed parsed;
    parsed.ok =
        parsePieceSource("tempo 120\ninstrument a\n  " + line + "\n", "t.song", parsed.source, parsed.error);
    return parsed;
}

// How far a byte's value lies from the target on the unit's scale.
double distance(int param, uint8_t byte, double target) {
    // Gain, frequency and time are compared by ratio, so 880 Hz against an 800 Hz target scores
    // |ln 1.1| ≈ 0.095, the same as 727 Hz; other units are compared by plain difference. A byte
    // with no quantity, or a zero value on a log scale, scores infinity and so is never nearer.
    double value;
    if (!paramQuantity(param, byte, value)) return INFINITY;
    ParamUnit unit = paramUnit(param);
    bool logScale = unit == UNIT_GAIN || unit == UNIT_HERTZ || unit == UNIT_SECONDS;
    if (logScale) return value > 0.0 ? std::fabs(std::log(value / target)) : INFINITY;
    return std::fabs(value - target);
}

}  // namespace

TEST(ParamUnits, ValuesCompileToTheNearestByteAndWarnWhenOff) {
    const struct {
        int param;
        const char* value;
        double target;  // in the reference's quantity: a gain, Hz, seconds, semitones, a factor
        uint8_t byte;
        const char* warning;  // "" when the byte is near enough
    } cases[] = {
        {LP_CUTOFF, "800Hz", 800.0, 20, ""},
        {LP_CUTOFF, "1.2kHz", 1200.0, 24, ""},
        {ENV1_ATTACK, "120ms", 0.12, 74, ""},
        {GLIDE, "80ms", 0.08, 89, ""},
        {LFO1_RATE, "2Hz", 2.0, 50, ""},
        {VOLUME, "-6dB", std::pow(10.0, -6.0 / 20.0), 35, ""},
        {OSC_VOLUME, "0dB", 1.0, 25, ""},
        {ENV1_SUSTAIN, "-6dB", std::pow(10.0, -6.0 / 20.0), 50, ""},
        {OSC_OCTAVE, "-12st", -12.0, 62, ""},
        {DELAY_FEEDBACK, "50%", 0.5, 50, ""},
        {LP_RESONANCE, "x0.5", 0.5, 50, ""},
        {GLIDE, "0ms", 0.0, 0, ""},
        {HP_CUTOFF, "30kHz", 30000.0, 100,
         "HP_CUTOFF = 30kHz: the nearest byte, 100, gives 10030 Hz (66.6 % low); byte 99 gives 9831 Hz"},
        {ENV1_ATTACK, "1s", 1.0, 99,
         "ENV1_ATTACK = 1s: the nearest byte, 99, gives 1.14 s (13.8 % high); byte 98 gives 859 ms and byte "
         "100 "
         "gives 1.70 s"},
        {VOLUME, "-60dB", std::pow(10.0, -3.0), 2,
         "VOLUME = -60dB: the nearest byte, 2, gives -55.9 dB (4.1 dB high); byte 1 gives -68.0 dB and byte "
         "3 "
         "gives -48.9 dB"},
        {OSC_OCTAVE, "700ct", 7.0, 37,
         "OSC_OCTAVE = 700ct: the nearest byte, 37, gives +12 semitones (500 cents high); byte 31 gives +24 "
         "semitones and byte 44 gives +0 semitones"},
    };
    for (const auto& c : cases) {
        Parsed parsed = parse(std::string(PARAM_NAMES[c.param]) + " = " + c.value);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        uint8_t byte = parsed.source.instruments[0].params[c.param];
        EXPECT_EQ(byte, c.byte) << c.value;
        std::string expected =
            *c.warning ? std::string("t.song:3: warning: instrument 'a' (0): ") + c.warning + "\n" : "";
        EXPECT_EQ(parsed.source.warnings, expected) << c.value;
        // No byte the engine reads lies nearer.
        if (c.target > 0.0 || paramUnit(c.param) == UNIT_SEMITONES) {
            // Bytes above 100 are searched only for parameters whose reference says they go above
            // a hundred.
            for (int other = 0; other <= (paramReference(c.param).aboveHundred ? 255 : 100); ++other) {
                EXPECT_GE(distance(c.param, uint8_t(other), c.target), distance(c.param, byte, c.target))
                    << c.value << " byte " << other;
            }
        }
    }
}

TEST(ParamUnits, AUnitTheParameterDoesNotTakeIsAnErrorNamingItsUnits) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"LP_CUTOFF = 120ms",
         "t.song:3:15: LP_CUTOFF: '120ms': LP_CUTOFF is not set in ms; it takes Hz, kHz"},
        {"OSC_DETUNE = 7ct", "t.song:3:16: OSC_DETUNE: '7ct': OSC_DETUNE is not set in ct; it takes Hz, kHz"},
        {"POLYPHONY = 3Hz",
         "t.song:3:15: POLYPHONY: '3Hz': POLYPHONY is not set in Hz; it takes no unit: write a byte (0 to "
         "255)"},
        {"VOLUME = -6dBs",
         "t.song:3:12: VOLUME: '-6dBs': dBs is not a unit (dB, Hz, kHz, ms, s, st, ct, x, %); VOLUME takes "
         "dB"},
        {"LP_CUTOFF = -5Hz",
         "t.song:3:15: LP_CUTOFF: '-5Hz' is out of reach: LP_CUTOFF runs from 30 Hz to 20030 Hz"},
    };
    for (const auto& c : cases) {
        // Columns count from 1. In "  LP_CUTOFF = 120ms" the value follows 2 spaces, 9 letters and
        // " = ", so it starts at column 15; "  VOLUME = " puts its value at column 12.
        Parsed parsed = parse(c.line);
        EXPECT_FALSE(parsed.ok) << c.line;
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(ParamUnits, EveryValueTheDecompilerWritesCompilesBackToItsByte) {
    int written = 0;
    for (int param = 0; param < int(PARAM_COUNT); ++param) {
        // Parameters without a unit are skipped, since they have no unit text to parse back.
        if (paramUnit(param) == UNIT_NONE) continue;
        for (int byte = 0; byte <= 255; ++byte) {
            std::string text = unitText(param, uint8_t(byte));
            // An empty text means the byte is not written in the unit.
            if (text.empty()) continue;
            ++written;
            uint8_t back;
            std::string error, warning;
            ASSERT_TRUE(unitByte(param, text, back, error, warning)) << error;
            EXPECT_EQ(back, byte) << PARAM_NAMES[param] << " = " << text;
            EXPECT_EQ(warning, "");
        }
    }
    // Most bytes of the parameters with units are written in them.
    EXPECT_GT(written, 4000);
}
