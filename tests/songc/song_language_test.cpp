// The words of the song language stand for the bytes the reference names, and
// each word makes the choice the engine reads from its byte; raw lines and
// steps of 0 say what patterns could not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "param_words.h"
#include "piece_events.h"
#include "piece_compiler.h"
#include "piece_parser.h"
#include "support/maths.h"
#include "synth/param_id.h"
#include "synth/starting_sound.h"

namespace {

// Maps a byte to the engine's value in hundredths, so byte 75 gives 0.75. Bytes above 100 give
// values past 1.
float valueOf(uint8_t byte) { return float(byte) * 0.01f; }

// A parse failure is reported without stopping the test. Whatever the parser filled in is returned
// all the same.
PieceSource parseOk(const std::string& text) {
    PieceSource source;
    std::string error;
    EXPECT_TRUE(parsePieceSource(text, "t.song", source, error)) << error;
    return source;
}

}  // namespace

// Each case checks three things. The word parses to the byte, paramWord turns that byte back into
// the word, and the engine's reading of the byte picks the word's meaning.
TEST(SongLanguage, WordsAreTheDocumentedBytesAndMakeTheirChoice) {
    // choice: what the engine reads from the byte (round(steps * v), the
    // LFO shape band, the switch) must be the word's meaning.
    const struct {
        int param;
        const char* word;
        uint8_t byte;
        // A step count above 0 means the engine picks round(steps * v). With 0, the choice is an
        // LFO shape band, or for the other parameters an on/off switch.
        int steps;  // 0: not a stepped choice
        int choice;
    } cases[] = {
        {ROUTE0_SOURCE, "none", 0, 4, 0},         {ROUTE3_SOURCE, "lfo1", 25, 4, 1},
        {ROUTE0_SOURCE, "lfo2", 50, 4, 2},        {ROUTE9_SOURCE, "env1", 75, 4, 3},
        {ROUTE0_SOURCE, "env2", 100, 4, 4},       {ROUTE0_TARGET, "spectrum_bandwidth", 6, 16, 1},
        {ROUTE0_TARGET, "spectrum_damp", 12, 16, 2}, {ROUTE0_TARGET, "spectrum_harmonics", 19, 16, 3},
        {ROUTE0_TARGET, "osc_volume", 25, 16, 4}, {ROUTE0_TARGET, "osc_frequency", 31, 16, 5},
        {ROUTE0_TARGET, "osc_detune", 44, 16, 7}, {ROUTE0_TARGET, "unison_spread", 50, 16, 8},
        {ROUTE0_TARGET, "osc_drive", 56, 16, 9},  {ROUTE5_TARGET, "noise_amount", 62, 16, 10},
        {ROUTE0_TARGET, "lp_cutoff", 69, 16, 11}, {ROUTE0_TARGET, "lp_resonance", 75, 16, 12},
        {ROUTE0_TARGET, "hp_cutoff", 81, 16, 13}, {ROUTE0_TARGET, "hp_resonance", 88, 16, 14},
        {ROUTE0_TARGET, "env1_decay", 94, 16, 15}, {ROUTE0_TARGET, "env2_decay", 100, 16, 16},
        {EFFECT_KIND_0, "none", 0, 10, 0},        {EFFECT_KIND_0, "distortion", 10, 10, 1},
        {EFFECT_KIND_4, "delay", 20, 10, 2},      {EFFECT_KIND_0, "chorus", 30, 10, 3},
        {EFFECT_KIND_0, "flanger", 40, 10, 4},    {EFFECT_KIND_0, "reverb", 50, 10, 5},
        {EFFECT_KIND_0, "formant", 60, 10, 6},    {EFFECT_KIND_9, "equaliser", 70, 10, 7},
        {LFO1_SHAPE, "sine", 0, 0, 0},            {LFO1_SHAPE, "ramp_up", 25, 0, 1},
        {LFO2_SHAPE, "ramp_down", 50, 0, 2},      {LFO1_SHAPE, "square", 75, 0, 3},
        {LFO2_SHAPE, "random", 100, 0, 4},        {LP_ON, "on", 100, 0, 1},
        {HP_ON, "off", 0, 0, 0},                  {LFO1_RETRIGGER, "on", 100, 0, 1},
    };
    for (const auto& c : cases) {
        // The byte starts at 1, which no case expects. A parse that returns true without writing
        // the byte therefore still fails the equality check.
        uint8_t byte = 1;
        std::string error;
        ASSERT_TRUE(parseParamValue(c.param, c.word, byte, error)) << c.word << ": " << error;
        EXPECT_EQ(byte, c.byte) << c.word;
        // c.byte is used rather than the parsed byte, so the reverse mapping is checked even when
        // parsing gave the wrong byte.
        EXPECT_EQ(paramWord(c.param, c.byte), c.word);
        float v = valueOf(byte);
        if (c.steps > 0) {
            // Example: spectrum_bandwidth is byte 6, so v is 0.06, 16 * 0.06 = 0.96, which rounds
            // to 1. osc_detune is byte 44, and 16 * 0.44 = 7.04 rounds to 7.
            EXPECT_EQ(roundToInt(float(c.steps) * v), c.choice) << c.word;
        } else if (c.param == LFO1_SHAPE || c.param == LFO2_SHAPE) {
            // The shape bands are fifths of the 0..1 range. ramp_down at byte 50 gives 0.5, which
            // falls in [0.4, 0.6) and so band 2.
            int band = v < 0.2f ? 0 : v < 0.4f ? 1 : v < 0.6f ? 2 : v < 0.8f ? 3 : 4;
            EXPECT_EQ(band, c.choice) << c.word;
        } else {
            // Retrigger counts as on at exactly 0.5, while the filter switches count only above
            // it. The bytes used here, 0 and 100, sit clear of that edge, so the test holds under
            // either rule.
            EXPECT_EQ(c.param == LFO1_RETRIGGER ? v >= 0.5f : v > 0.5f, c.choice == 1) << c.word;
        }
    }
}

TEST(SongLanguage, AmountFactorsOctavesAndPan) {
    const struct {
        const char* factor;
        uint8_t byte;
    } amounts[] = {{"x0", 50}, {"x0.04", 51}, {"x1", 55}, {"x1.0", 55}, {"x1.44", 56}, {"x4", 60}, {"x100", 100}};
    for (const auto& a : amounts) {
        uint8_t byte;
        std::string error;
        ASSERT_TRUE(parseParamValue(ROUTE2_AMOUNT, a.factor, byte, error)) << error;
        EXPECT_EQ(byte, a.byte) << a.factor;
        float centred = (valueOf(byte) - 0.5f) * 20.0f;
        // a.factor + 1 skips the leading 'x', so atof reads the bare factor.
        EXPECT_NEAR(centred * centred, std::atof(a.factor + 1), 1e-4) << a.factor;
    }
    EXPECT_EQ(paramWord(ROUTE0_AMOUNT, 56), "x1.44");
    // Byte 45 gives (0.45 - 0.5) * 20 = -1, whose square is also 1. Only the byte a word compiles
    // to is given that word, which keeps the every-byte round trip below exact.
    EXPECT_EQ(paramWord(ROUTE0_AMOUNT, 45), "") << "byte 45 is also x1, but x1 compiles to 55";

    // The oscillator plays 2^octave times the note: factor table index round(8 v).
    const float FACTORS[9] = {16, 8, 4, 2, 1, 0.5f, 0.25f, 0.125f, 0.0625f};
    for (int octave = -4; octave <= 4; ++octave) {
        uint8_t byte;
        ASSERT_TRUE(octaveByte(octave, byte));
        // Example: octave -1 is byte 62. 0.62 * 8 = 4.96 rounds to 5, and FACTORS[5] = 0.5 = 2^-1.
        // Octave +1 is byte 38: 3.04 rounds to 3, giving 2.
        EXPECT_EQ(FACTORS[roundToInt(valueOf(byte) * 8.0f)], std::ldexp(1.0f, octave)) << octave;
        int back;
        ASSERT_TRUE(octaveOfByte(byte, back));
        EXPECT_EQ(back, octave);
    }
    // Pan is written as an offset from byte 50. left 20 gives 30, right 15 gives 65, and centre
    // gives 50.
    PieceSource source = parseOk("tempo 1\ninstrument a\n  octave -1\n  pan left 20\ninstrument b\n  octave +1\n"
                                 "  pan right 15\ninstrument c\n  pan centre\n");
    EXPECT_EQ(source.instruments[0].params[OSC_OCTAVE], 62);
    EXPECT_EQ(source.instruments[0].params[OSC_PAN], 30);
    EXPECT_EQ(source.instruments[1].params[OSC_OCTAVE], 38);
    EXPECT_EQ(source.instruments[1].params[OSC_PAN], 65);
    EXPECT_EQ(source.instruments[2].params[OSC_PAN], 50);
    EXPECT_EQ(panWords(30), "left 20");
    // Byte 101 lies past right 50 (byte 100), so it has no pan words.
    EXPECT_EQ(panWords(101), "");
}

// Every byte of every parameter is tried. Bytes for which paramWord gives no word are skipped, so
// only the words it actually produces must parse back to their exact byte.
TEST(SongLanguage, EveryWordCompilesBackToItsByte) {
    for (int param = 0; param < int(PIECE_PARAM_COUNT); ++param) {
        for (int byte = 0; byte <= 255; ++byte) {
            std::string word = paramWord(param, uint8_t(byte));
            if (word.empty()) continue;
            uint8_t back;
            std::string error;
            ASSERT_TRUE(parseParamValue(param, word, back, error)) << PARAM_NAMES[param] << " " << word;
            EXPECT_EQ(back, byte) << PARAM_NAMES[param] << " = " << word;
        }
    }
}

// The same instrument is written once in words and once in bytes, and the two images must match
// byte for byte. For example, pan left 10 is 40, and route 9's lfo2, lp_cutoff and x1.44 are 50,
// 69 and 56.
TEST(SongLanguage, BytesStayValidAndWordsAndBytesGiveOneImage) {
    std::vector<uint8_t> words, bytes;
    std::string error;
    ASSERT_TRUE(compilePiece("tempo 120\ninstrument a\n  ROUTE0_SOURCE = env1\n  ROUTE0_AMOUNT = x1\n"
                             "  ROUTE0_TARGET = osc_volume\n  EFFECT_KIND_0 = reverb\n  LFO1_SHAPE = square\n"
                             "  octave -1\n  pan left 10\n  route 9: lfo2 -> lp_cutoff x1.44\n",
                             "t.song", words, error))
        << error;
    ASSERT_TRUE(compilePiece("tempo 120\ninstrument a\n  ROUTE0_SOURCE = 75\n  ROUTE0_AMOUNT = 55\n"
                             "  ROUTE0_TARGET = 25\n  EFFECT_KIND_0 = 50\n  LFO1_SHAPE = 75\n"
                             "  OSC_OCTAVE = 62\n  OSC_PAN = 40\n  ROUTE9_SOURCE = 50\n  ROUTE9_TARGET = 69\n"
                             "  ROUTE9_AMOUNT = 56\n",
                             "t.song", bytes, error))
        << error;
    EXPECT_EQ(words, bytes);
}

// Within a row, the pattern's events come first and the raw line's events follow in the order
// written, duplicates included. At row 2, the pattern's note-off for 60 comes before the two raw
// 70@200 events. A raw velocity of 0 is kept as a note-off, as at row 0.
TEST(SongLanguage, RawLinesKeepTheirOrderAfterThePatternEventsOfTheirRow) {
    std::vector<uint8_t> image;
    std::string error;
    PieceSource source = parseOk("tempo 120\ninstrument a\npattern p 16\n  play C4:0/2 E4:2/1@90 .:2\n"
                                 "section s 1\n  a: p\nraw a\n  0: 0@5 70@0\n  2: 70@200 70@200\n");
    PieceEvents events;
    ASSERT_TRUE(expandPiece(source, events, error)) << error;
    const std::vector<PieceEvent> expected = {{0, 60, 100}, {0, 64, 90}, {0, 0, 5},    {0, 70, 0},
                                              {1, 64, 0},   {2, 60, 0},  {2, 70, 200}, {2, 70, 200}};
    const std::vector<PieceEvent>& got = events.perInstrument[0];
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].row, expected[i].row) << i;
        EXPECT_EQ(got[i].note, expected[i].note) << i;
        EXPECT_EQ(got[i].velocity, expected[i].velocity) << i;
    }
}

// Each faulty source has its fault on its last line. The message must begin "t.song:N:" for that
// line and contain the listed text.
TEST(SongLanguage, NamesTheLineOfEachFaultInTheNewLines) {
    const struct {
        const char* text;
        const char* what;
    } cases[] = {
        {"tempo 1\ninstrument a\n  ROUTE0_AMOUNT = x1.5\n", "the nearest are x1.44 (byte 56) and x1.96 (byte 57)"},
        {"tempo 1\ninstrument a\n  ROUTE0_SOURCE = env3\n", "none, lfo1, lfo2, env1, env2"},
        {"tempo 1\ninstrument a\n  VOLUME = loud\n", "not a byte"},
        {"tempo 1\ninstrument a\n  octave 5\n", "-4 to +4"},
        {"tempo 1\ninstrument a\n  route 10: env1 -> osc_volume x1\n", "route N: SOURCE -> TARGET AMOUNT"},
        {"tempo 1\ninstrument a\n  route 1: env1 -> volume x1\n", "ROUTE1_TARGET: 'volume' is not a byte or one of"},
        {"tempo 1\ninstrument a\n  pan left 60\n", "0 to 50"},
        {"tempo 1\npattern p 4\n  play C4:0\n", "needs a length"},
        {"tempo 1\nraw a\n  4: 60@1\n  3: 60@0\n", "comes before row 4"},
        {"tempo 1\nraw a\n  4: 60@256\n", "0 (note-off) to 255"},
        {"tempo 1\nmidi theme.mid track 1 -> a\n", "midi \"FILE.mid\" track N [bars FIRST-LAST] -> INSTRUMENT"},
        {"tempo 1\nmidi \"t.mid\" track 1 bars 9-8 -> a\n", "bars 9-8 ends before it starts"},
        {"tempo 1\nmidi \"t.mid\" track 1 bars 8-15 -> a at x\n", "at needs the song's bar"},
    };
    for (const auto& c : cases) {
        PieceSource source;
        std::string error;
        EXPECT_FALSE(parsePieceSource(c.text, "t.song", source, error)) << c.text;
        // Every text ends in a newline, so the count of newlines equals the number of the last
        // line.
        int lines = int(std::count(c.text, c.text + std::strlen(c.text), '\n'));
        EXPECT_EQ(error.rfind("t.song:" + std::to_string(lines) + ":", 0), 0u) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
}

// "from init" copies the starting sound and then applies the instrument's own lines. "from lead"
// copies lead after those lines, so pad also has OSC_VOLUME 80.
TEST(SongLanguage, FromInitStartsFromTheStartingSound) {
    PieceSource source = parseOk("instrument lead from init\n  OSC_VOLUME = 80\ninstrument pad from lead\n");
    ASSERT_EQ(source.instruments.size(), 2u);
    for (uint32_t p = 0; p < PIECE_PARAM_COUNT; ++p) {
        uint8_t expected = p == OSC_VOLUME ? 80 : STARTING_SOUND[p];
        EXPECT_EQ(source.instruments[0].params[p], expected) << PARAM_NAMES[p];
        EXPECT_EQ(source.instruments[1].params[p], expected) << PARAM_NAMES[p];
    }
    EXPECT_TRUE(source.instruments[0].copied);
    std::string error;
    EXPECT_FALSE(parsePieceSource("instrument init\n", "t.song", source, error));
    // Column 12 is where the name begins, just after "instrument ".
    EXPECT_EQ(error, "t.song:1:12: 'init' is the built-in starting sound");
}

// By default a bar is 16 rows and a beat 4 rows. In the third case, section s has 2 bars of 12
// rows and t has 1 default bar of 16, giving 40, so a section's bar applies to that section alone.
// Beat 12 raises the image tempo to 120 * 12 / 4 = 360 and makes the bar 48 rows. Beat 2 gives a
// tempo of 60 and 8 rows.
TEST(SongLanguage, BarsAndBeatsOfAnyLength) {
    const struct {
        const char* lines;  // before the instrument
        const char* section;
        uint32_t totalRows;
        uint32_t imageTempo;
        uint32_t firstNoteRow;
    } cases[] = {
        {"", "section s 2\n  a: rest p\n", 32, 120, 16},
        {"bar 12\n", "section s 2\n  a: rest p\n", 24, 120, 12},                 // 3/4 in sixteenths
        {"", "section s 2\n  bar 12\n  a: rest p\nsection t 1\n", 40, 120, 12},  // one section's bar
        {"beat 12\n", "section s 1\n  a: p\n", 48, 360, 0},                      // four beats of 12 rows
        {"beat 12\nbar 36\n", "section s 2\n  a: rest p\n", 72, 360, 36},        // 3/4 with triplets
        {"beat 2\n", "section s 1\n  a: p\n", 8, 60, 0},
    };
    for (const auto& c : cases) {
        std::string text = std::string("tempo 120\n") + c.lines +
                           "instrument a from init\npattern p 4\n  play C4:2\n" + c.section;
        PieceSource source = parseOk(text);
        PieceEvents events;
        std::string error;
        ASSERT_TRUE(expandPiece(source, events, error)) << error;
        EXPECT_EQ(events.totalRows, c.totalRows) << text;
        EXPECT_EQ(events.imageTempo, c.imageTempo) << text;
        // The list is asserted non-empty before front() is read, so an empty list stops the case
        // instead of reading past the end.
        ASSERT_FALSE(events.perInstrument[0].empty()) << text;
        EXPECT_EQ(events.perInstrument[0].front().row, c.firstNoteRow) << text;
    }
    PieceSource source = parseOk("tempo 137\nbeat 6\n");
    PieceEvents events;
    std::string error;
    EXPECT_FALSE(expandPiece(source, events, error));
    // 137 * 6 / 4 = 205.5 is not a whole number. The error is only found at expansion, yet it is
    // reported at the beat line.
    EXPECT_EQ(error, "t.song:2:1: tempo 137 with beat 6 needs an image tempo of 137 x 6 / 4, which is not a whole "
                     "number from 0 to 65535");
    // Bar 0 is refused by the parser itself, before any expansion.
    EXPECT_FALSE(parsePieceSource("tempo 1\nbar 0\n", "t.song", source, error));
    EXPECT_EQ(error, "t.song:2:1: bar needs the rows of a bar, 1 to 65535 (3/4 in sixteenths is bar 12)");
}
