// What the compiler says about faulty sources: each fault at its line and
// column, all of them in one run, the limits named, the nearest valid
// names; and the sources that were valid before sharps and the comment
// rule still compile to the same bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "midi_file.h"
#include "piece_events.h"
#include "piece_compiler.h"
#include "source_text.h"
#include "support/sha256.h"

namespace {

std::string readTreeFile(const std::string& path) {
    std::ifstream in(std::string(QUILLMOOR_SOURCE_TREE) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string compileError(const std::string& text) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_FALSE(compilePiece(text, "t.song", image, error)) << text;
    return error;
}

const char* const HEAD = "tempo 120\ninstrument a\n  VOLUME = 50\n";

}  // namespace

TEST(SourceFaults, EachFaultNamesItsLineColumnAndWhatIsWrong) {
    const struct {
        std::string body;  // after HEAD (three lines)
        const char* error;
    } cases[] = {
        {std::string("  OSC_VOLUME = 5\0" "0\n", 19), "t.song:4:17: a NUL byte: a source is plain text"},
        {"  LP_CUTOF = 10\n", "t.song:4:3: 'LP_CUTOF' is not a parameter name (did you mean LP_CUTOFF?)"},
        {"  ROUTE0_SOURCE = evn1\n",
         "t.song:4:19: ROUTE0_SOURCE: 'evn1' is not a byte or one of: none, lfo1, lfo2, env1, env2 "
         "(did you mean env1?)"},
        {"  VOLUME = 12#\n", "t.song:4:12: VOLUME: '12#' is not a byte (0 to 255)"},
        {"pattern p 16\n  play Gs3\n",
         "t.song:5:8: 'Gs3' is not a note (notes are a letter A to G, then # or b, then an octave -1 to 9 "
         "(C4, F#3, Eb5), or a number 0 to 127)"},
        {"pattern p 16\n  grid F#4 1 100 x#\n", "t.song:5:19: grid cell '#' in 'x#' is not one of x X o . - |"},
        {"pattern p 16\n  paly C4\n", "t.song:5:3: 'paly' is not a pattern line (play, grid, at, step, vel) "
                                    "(did you mean play?)"},
        {"pattern p 1000000000\n", "t.song:4:1: pattern rows must be 1 to 65535"},
        {"section s 1000000000\n", "t.song:4:1: section bars must be 1 to 4096"},
        {"pattern p 16\nsection s 1\n  a: p*65535\n", "t.song:6:6: repeat in 'p*65535' must be 1 to 10000"},
        {"sectoin s 1\n", "t.song:4:1: 'sectoin' is not a parameter name (did you mean section?)"},
        {"bar 12 6/7\n", "t.song:4:8: '6/7' is not a meter: BEATS/NOTE, 1 to 255 beats of a 1, 2, 4, 8, 16 or 32 "
                         "(bar 12 6/8)"},
        {"section s 1\n  bar 10 6/8\n  a: rest\n", "t.song:5:1: a bar of 6/8 at 4 rows a beat is 12 rows, not 10"},
        {"loudness -16 peak\n", "t.song:4:1: loudness needs: loudness LUFS [peak DBTP], such as loudness -16 peak -1 "
                               "(LUFS -70 to 0, the true-peak ceiling -30 to 0 dBTP, -1 when left out)"},
    };
    for (const auto& c : cases) EXPECT_EQ(compileError(HEAD + c.body), c.error);
}

TEST(SourceFaults, OneRunReportsEveryFaultUpToTwenty) {
    std::string three = std::string(HEAD) + "  VOLUME = loud\n  PAN = 3\npattern p 16\n  play H4\n";
    std::string error = compileError(three);
    EXPECT_EQ(error,
              "t.song:4:12: VOLUME: 'loud' is not a byte (0 to 255)\n"
              "t.song:5:3: 'PAN' is not a parameter name (did you mean pan?)\n"
              "t.song:7:8: 'H4' is not a note (notes are a letter A to G, then # or b, then an octave -1 to 9 "
              "(C4, F#3, Eb5), or a number 0 to 127)");
    // The lines of a block whose first line is faulty are not reported too.
    EXPECT_EQ(compileError("tempo 1\npattern p x\n  play C4\n  play D4\n"), "t.song:2:1: pattern rows must be 1 to 65535");
    std::string many = HEAD;
    for (int i = 0; i < 30; ++i) many += "  VOLUME = 300\n";
    error = compileError(many);
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 20);
    EXPECT_EQ(error.substr(error.rfind('\n') + 1), "t.song: stopping after 20 errors");
}

// A misspelt word of any length is quoted to 60 bytes at most, cut on a
// character's first byte: megabytes of a garbled line give a line of error.
TEST(SourceFaults, ALongWordIsQuotedShort) {
    const std::string longName(400000, 'q');
    std::string many = HEAD;
    for (int i = 0; i < 20; ++i) many += "  " + longName + " = 1\n";
    const std::string error = compileError(many);
    EXPECT_LT(error.size(), 20u * 200u);
    EXPECT_NE(error.find("'" + longName.substr(0, 60) + "\u2026' is not a parameter name"), std::string::npos) << error.substr(0, 300);
    const struct {
        std::string message, shortened;
    } cases[] = {
        {"'" + std::string(61, 'a') + "' x", "'" + std::string(60, 'a') + "\u2026' x"},
        {"'" + std::string(60, 'a') + "' x", "'" + std::string(60, 'a') + "' x"},
        // An apostrophe pairs with the next quote over words; the word after is still cut.
        {"the track's word '" + std::string(70, 'b') + "'", "the track's word '" + std::string(60, 'b') + "\u2026'"},
        // Never inside a character: a two-byte one across the cut is left out whole.
        {"'" + std::string(59, 'c') + "\u00e9" + "dd'", "'" + std::string(59, 'c') + "\u2026'"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortenQuotedWords(c.message), c.shortened);
}

TEST(SourceFaults, EveryStageReportsItsFaultsInOneRunInLineOrder) {
    // Eight mistakes of six kinds: a parameter value, a preset, two notes on
    // one line, a pattern name, a MIDI file, a track number and an
    // instrument name; each would once have hidden the ones after it.
    const std::string folder = testing::TempDir();
    MidiFile midi;
    midi.format = 1;
    midi.ticksPerQuarter = 96;
    midi.tracks = {MidiTrack()};
    std::vector<uint8_t> bytes = midi.write();
    std::ofstream(folder + "one.mid", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string text =
        "tempo 120\n"
        "instrument lead from init\n"
        "  VOLUME = loud\n"
        "instrument pad from preset \"gone.ttl\"\n"
        "pattern tune 16\n"
        "  play C4 H4 E4 Q4\n"
        "section verse 1\n"
        "  lead: tune tonu\n"
        "midi \"one.mid\" track 0 -> nobody\n"
        "midi \"missing.mid\" track 0 -> lead\n"
        "midi \"one.mid\" track 7 -> lead\n";
    std::vector<uint8_t> image;
    std::string error;
    const std::string file = folder + "eight.song";
    ASSERT_FALSE(compilePiece(text, file, image, error));
    std::vector<std::string> lines;
    std::istringstream in(error);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, file.size(), file) == 0) lines.push_back(line.substr(file.size()));
    }
    ASSERT_EQ(lines.size(), 8u) << error;
    const char* const expected[] = {
        ":3:12: VOLUME: 'loud' is not a byte (0 to 255)",
        ":4:",
        ":6:11: 'H4' is not a note",
        ":6:17: 'Q4' is not a note",
        ":8:14: pattern 'tonu' is not defined (did you mean tune?)",
        ":9:1: instrument 'nobody' is not defined",
        ":10:6: ",
        ":11:6: one.mid has 1 track(s), numbered from 0; there is no track 7",
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, std::strlen(expected[i])), expected[i]) << lines[i];
    }
}

TEST(SourceFaults, SharpsCommentsAndTheByteOrderMark) {
    std::vector<uint8_t> sharp, named, image;
    std::string error;
    ASSERT_TRUE(compilePiece(std::string("\xEF\xBB\xBF") + HEAD +
                                 "pattern p 16  # a comment after a space\n# one at a line's start\n"
                                 "  play C#4:4 E3+G#3+B3:4\nsection s 1\n  a: p\n",
                             "t.song", sharp, error))
        << error;
    ASSERT_TRUE(compilePiece(std::string(HEAD) + "pattern p 16\n  play 61:4 52+56+59:4\nsection s 1\n  a: p\n",
                             "t.song", named, error))
        << error;
    EXPECT_EQ(sharp, named);
}

// The images of the sources written before sharps: unchanged bytes (the
// piece as mastered to clip nowhere).
TEST(SourceFaults, EveryExistingSourceCompilesToTheSameBytes) {
    const struct {
        const char* path;
        const char* sha256;
    } sources[] = {
        {"song/piece/brindlewake.song", "8a1108ddc1ba88c23930b04c4522a87295f7f55ff9527d5d5f63a3843b826863"},
        {"tests/plugin/sounds/effect_chain.song", "5f9877c0b0732065"},
        {"tests/plugin/sounds/plain_tone.song", "c58fd872efbf6d83"},
        {"tests/plugin/sounds/unison_filtered.song", "41ccdd2d9586d225"},
        {"tests/render/short_piece.song", "6b47739d0e23a800"},
        {"fuzz/seeds/sources/every_effect.song", "5afc3fc41057e87d"},
        {"fuzz/seeds/sources/one_note.song", "b525900da1a3cd6e"},
    };
    for (const auto& s : sources) {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(compilePiece(readTreeFile(s.path), s.path, image, error)) << error;
        std::string sha = sha256Hex(image.data(), image.size());
        EXPECT_EQ(sha.substr(0, std::string(s.sha256).size()), s.sha256) << s.path;
    }
}

TEST(SourceFaults, CompileTimeGrowsLinearlyWithThePatterns) {
    // 200,000 patterns: seconds when each lookup is constant, minutes when
    // each pattern is compared with every other.
    std::string text = "tempo 120\ninstrument a\n  VOLUME = 50\n";
    for (int i = 0; i < 200000; ++i) text += "pattern p" + std::to_string(i) + " 16\n";
    text += "section s 1\n  a: p199999\n";
    std::vector<uint8_t> image;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(compilePiece(text, "t.song", image, error)) << error;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);
}
