// The compiler's warnings: each names its line, fires on the engine's side
// of every threshold and not on the other, and the lowpass runaway region
// it computes is where the voice filter itself blows up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "lowpass_runaway.h"
#include "midi_file.h"
#include "piece_events.h"
#include "piece_compiler.h"
#include "song/song_image.h"
#include "synth/constants.h"
#include "synth/synth_tables.h"
#include "voice/voice_filter.h"

namespace {

// Compiling must succeed, and only the warnings are returned. If the compile fails, the test is
// marked failed and whatever warnings were gathered are still returned.
std::string warningsOf(const std::string& text) {
    std::vector<uint8_t> image;
    std::string error, warnings;
    EXPECT_TRUE(compilePiece(text, "t.song", image, error, &warnings)) << error;
    return warnings;
}

// An audible instrument playing one note, with extra lines from line 9 on.
std::string playing(const std::string& lines) {
    // Pan and octave come after the extra lines, so the scaffold never draws the never-set
    // warnings tested at the end of this file.
    return "tempo 120\n"
           "instrument a\n"
           "  VOLUME = 50\n"
           "  OSC_VOLUME = 50\n"
           "  ROUTE0_SOURCE = env1\n"
           "  ROUTE0_AMOUNT = x1\n"
           "  ROUTE0_TARGET = osc_volume\n"
           "  LP_ON = on\n" +
           lines + "  pan centre\n  octave 0\npattern p 16\n  play C4:4\nsection s 1\n  a: p\n";
}

// Whether the voice filter's output passes 1000 times a small impulse
// within 40 blocks.
bool engineBlowsUp(float cutoff, float resonance) {
    // The tables are built once and shared by every call; only the sample rate is set on each
    // call.
    static SynthTables tables;
    tables.sampleRate = SAMPLE_RATE;
    // Zero-initialised so each run starts from a silent filter state.
    VoiceFilter filter = {};
    filter.setup(tables, cutoff, resonance, FILTER_LOWPASS);
    std::vector<float> left(BLOCK_FRAMES), right(BLOCK_FRAMES);
    for (int block = 0; block < 40; ++block) {
        // A single 1e-3 sample in the first frame of the first block; everything after it is the
        // filter's own response.
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) left[i] = right[i] = block == 0 && i == 0 ? 1e-3f : 0.0f;
        filter.process(FILTER_LOWPASS, StereoBuffer{left.data(), right.data()});
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            // The test is written as a negation so that a NaN, for which every comparison is
            // false, also counts as blowing up. A limit of 1.0 is a thousand times the impulse.
            if (!(std::fabs(left[i]) < 1.0f)) return true;
        }
    }
    return false;
}

}  // namespace

TEST(PieceWarnings, ThePieceHasNone) {
    std::ifstream in(QUILLMOOR_PIECE_SOURCE);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty read means the source file was not found, which would otherwise pass trivially with
    // no warnings.
    ASSERT_FALSE(text.str().empty());
    EXPECT_EQ(warningsOf(text.str()), "");
    // The playing() scaffold must draw no warning itself, so any warning in the next test comes
    // from a case's own lines.
    EXPECT_EQ(warningsOf(playing("")), "");
}

TEST(PieceWarnings, FireOnTheUnstableSideOfEachThreshold) {
    const struct {
        const char* lines;
        const char* warning;  // "" for none
    } cases[] = {
        {"  EFFECT_KIND_0 = reverb\n  REVERB_ROOM_SIZE = 107\n", ""},
        {"  EFFECT_KIND_0 = reverb\n  REVERB_ROOM_SIZE = 108\n", "t.song:10: warning: instrument 'a' (0): REVERB_ROOM_SIZE 108"},
        {"  REVERB_ROOM_SIZE = 200\n",  // no reverb in the chain
         "t.song:9: warning: instrument 'a' (0): REVERB_ROOM_SIZE is set but no effect slot holds the reverb that reads "
         "it; add it to the chain, such as EFFECT_KIND_0 = reverb"},
        {"  LP_CUTOFF = 150\n", "t.song:9: warning: instrument 'a' (0): LP_CUTOFF 150 does nothing more than 100 "
                                "(20030 Hz); write LP_CUTOFF = 100"},
        {"  VOLUME = 60\n", "t.song:9: warning: instrument 'a' (0): VOLUME is set twice, first at line 3; this line's 60 "
                            "is the one used"},
        {"  EFFECT_KIND_3 = delay\n  DELAY_FEEDBACK = 100\n", ""},
        {"  EFFECT_KIND_3 = delay\n  DELAY_FEEDBACK = 101\n", "t.song:10: warning: instrument 'a' (0): DELAY_FEEDBACK 101"},
        {"  EFFECT_KIND_0 = chorus\n  CHORUS_FEEDBACK = 100\n", ""},
        {"  EFFECT_KIND_0 = chorus\n  CHORUS_FEEDBACK = 101\n", "t.song:10: warning: instrument 'a' (0): CHORUS_FEEDBACK 101"},
        {"  EFFECT_KIND_9 = distortion\n  DISTORTION_AMOUNT = 100\n", ""},
        {"  EFFECT_KIND_9 = distortion\n  DISTORTION_AMOUNT = 101\n", "t.song:10: warning: instrument 'a' (0): DISTORTION_AMOUNT 101"},
        {"  LP_CUTOFF = 55\n  LP_RESONANCE = 88\n", ""},
        {"  LP_CUTOFF = 55\n  LP_RESONANCE = 89\n", "t.song:10: warning: instrument 'a' (0): the lowpass runs away"},
        {"  LP_ON = off\n  LP_CUTOFF = 55\n  LP_RESONANCE = 89\n", ""},
        {"  LP_CUTOFF = 70\n  LP_RESONANCE = 90\n", ""},
        // An LFO of depth 0.5 swings the cutoff from 0.625 to 1.125 times 40
        // (up to 0.45, stable) or 48 (up to 0.54, in the runaway band).
        {"  LP_CUTOFF = 40\n  LP_RESONANCE = 89\n  LFO1_DEPTH = 50\n"
         "  ROUTE1_SOURCE = lfo1\n  ROUTE1_AMOUNT = x1\n  ROUTE1_TARGET = lp_cutoff\n",
         ""},
        {"  LP_CUTOFF = 48\n  LP_RESONANCE = 89\n  LFO1_DEPTH = 50\n"
         "  ROUTE1_SOURCE = lfo1\n  ROUTE1_AMOUNT = x1\n  ROUTE1_TARGET = lp_cutoff\n",
         "which its routes reach"},
        // Envelope 2 raises the resonance of 0.45 up to four times (held at 0.9).
        {"  LP_CUTOFF = 55\n  LP_RESONANCE = 45\n  ENV2_SUSTAIN = 100\n"
         "  ROUTE1_SOURCE = env2\n  ROUTE1_AMOUNT = x4\n  ROUTE1_TARGET = lp_resonance\n",
         "which its routes reach"},
        {"  VOLUME = 0\n", "t.song:9: warning: instrument 'a' (0): VOLUME is 0"},
        {"  ROUTE0_AMOUNT = x0\n", "t.song:2: warning: instrument 'a' (0): none of its notes can be heard"},
        {"  ROUTE0_SOURCE = none\n", "t.song:2: warning: instrument 'a' (0): no route makes it audible"},
        {"  NOISE_AMOUNT = 50\n  ROUTE1_SOURCE = env2\n  ROUTE1_AMOUNT = x1\n  ROUTE1_TARGET = noise_amount\n", ""},
        {"  SPECTRUM_HARMONICS = 30\n",
         "t.song:9: warning: instrument 'a' (0): SPECTRUM_HARMONICS 30 asks for 20 partials, but SPECTRUM_SPACING is "
         "never set and its 0 stacks them all on the note's own frequency, so the tone stays a sine; "
         "SPECTRUM_SPACING = 12 lays them out as a harmonic series at the written pitch (SPECTRUM_SPACING = 0 keeps "
         "the sine)"},
        {"  SPECTRUM_HARMONICS = 30\n  SPECTRUM_SPACING = 12\n", ""},
        {"  SPECTRUM_HARMONICS = 30\n  SPECTRUM_SPACING = 0\n", ""},
        {"  ROUTE1_SOURCE = lfo1\n  ROUTE1_TARGET = lp_cutoff\n",
         "t.song:2: warning: instrument 'a' (0): ROUTE1_AMOUNT is 0, which multiplies route 1's source by x100"},
        {"  ROUTE1_SOURCE = lfo1\n  ROUTE1_AMOUNT = 0\n", ""},  // no target: the route is off
    };
    for (const auto& c : cases) {
        // The cases set again what playing() set: that warning is not theirs.
        std::string warnings, all = warningsOf(playing(c.lines));
        std::istringstream lines(all);
        for (std::string line; std::getline(lines, line);) {
            // A line is kept unless it is a "set twice" warning that the case did not ask for.
            if (line.find("is set twice") == std::string::npos || std::strstr(c.warning, "set twice")) warnings += line + "\n";
        }
        if (*c.warning == '\0') {
            EXPECT_EQ(warnings, "") << c.lines;
        } else {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.lines << warnings;
            // Exactly one warning line is expected, so a case shows only the threshold it names.
            EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
        }
    }
}

TEST(PieceWarnings, InLineOrderAndEachOnce) {
    // A file at 100 beats per minute read by two lines of a song at 120: its
    // tempo is said once. The parser's warning (line 7) comes after the
    // checks of the instrument above it (line 3) and before the MIDI lines.
    MidiFile midi;
    midi.format = 1;
    midi.ticksPerQuarter = 96;
    MidiTrack track;
    // A tempo of 600,000 µs a quarter note is 60,000,000 / 600,000 = 100 beats per minute.
    track.events = {{0, MIDI_TEMPO, 0, 0, 0, 600000}, {0, MIDI_NOTE_ON, 0, 60, 100, 0}, {96, MIDI_NOTE_OFF, 0, 60, 0, 0}};
    track.endTick = 96;
    midi.tracks = {track};
    std::vector<uint8_t> bytes = midi.write();
    // The MIDI file and the song path are both in the temporary folder, so "slow.mid" lies beside
    // the song named by file.
    const std::string folder = testing::TempDir();
    std::ofstream(folder + "slow.mid", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string file = folder + "order.song";
    std::vector<uint8_t> image;
    std::string error, warnings;
    ASSERT_TRUE(compilePiece("tempo 120\n"
                             "instrument a from init\n"
                             "  LP_CUTOFF = 150\n"
                             "instrument b from init\n"
                             "  ROUTE3_SOURCE = lfo1\n"
                             "  ROUTE3_TARGET = lp_cutoff\n"
                             "  ENV1_ATTACK = 1s\n"
                             "midi \"slow.mid\" track 0 -> b\n"
                             "midi \"slow.mid\" track 0 -> b at 1\n"
                             "section s 2\n"
                             "  a: rest rest\n",
                             file, image, error, &warnings))
        << error;
    std::vector<int> lines;
    std::istringstream in(warnings);
    // Each line starts with the path and a colon; atoi reads the line number that follows them.
    for (std::string line; std::getline(in, line);) lines.push_back(std::atoi(line.c_str() + file.size() + 1));
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 7, 8})) << warnings;
    EXPECT_NE(warnings.find("ROUTE3_AMOUNT is 0"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("the file's tempo is 100 beats per minute"), std::string::npos) << warnings;
}

TEST(PieceWarnings, SongWideWarnings) {
    EXPECT_NE(warningsOf("tempo 0\n").find("t.song:1: warning: tempo 0"), std::string::npos);
    std::string late = warningsOf("tempo 120\ninstrument a\n  VOLUME = 50\n  OSC_VOLUME = 50\n"
                                  "  ROUTE0_SOURCE = env1\n  ROUTE0_AMOUNT = x1\n  ROUTE0_TARGET = osc_volume\n"
                                  "section s 1\nraw a\n  15: 60@100\n  16: 60@0 60@100\n  17: 60@0\n");
    EXPECT_NE(late.find("t.song:11: warning: 1 raw note(s) of 'a' start after the song's last row"), std::string::npos)
        << late;
    // An instrument that plays nothing is not warned about; the song is.
    EXPECT_EQ(warningsOf("tempo 120\ninstrument unused\n"),
              "t.song: warning: the song has no sections and plays no notes: it renders as silence; lay patterns "
              "out with 'section NAME BARS' and a line 'INSTRUMENT: patterns'\n");
    EXPECT_EQ(warningsOf("tempo 120\ninstrument a from init\npattern p 16\nsection s 1\n  a: p\n"),
              "t.song:4: warning: no instrument plays a note: the song renders as silence\n");
    // Velocity scaling: 100 × 1.27 = 127 fits. With %150, 100 × 1.5 = 150 is over 127 while 60 ×
    // 1.5 = 90 is not, so one note is clamped.
    const std::string loud = "tempo 120\ninstrument a from init\npattern p 16\n  play C4@100 D4@60\nsection s 1\n";
    EXPECT_EQ(warningsOf(loud + "  a: p%127\n"), "");
    EXPECT_EQ(warningsOf(loud + "  a: p%150\n"),
              "t.song:6: warning: 1 note(s) of 'p' scaled by %150 go above velocity 127 and are clamped to it; %127 "
              "is the most its loudest note (100) takes\n");
}

TEST(PieceWarnings, TheRunawayRegionIsWhereTheVoiceFilterBlowsUp) {
    // Cells within 0.003 of the border grow too slowly to show in 40 blocks.
    int compared = 0, runaways = 0;
    // The grid is resonance bytes 88 to 90 against cutoff bytes 35 to 75, each byte being a
    // hundredth.
    for (int resonanceByte = 88; resonanceByte <= 90; ++resonanceByte) {
        for (int cutoffByte = 35; cutoffByte <= 75; ++cutoffByte) {
            float cutoff = float(cutoffByte) * 0.01f, resonance = float(resonanceByte) * 0.01f;
            if (std::fabs(lowpassRunawayResonance(cutoff) - resonance) < 0.003f) continue;
            bool predicted = lowpassRunsAway(cutoff, resonance);
            EXPECT_EQ(predicted, engineBlowsUp(cutoff, resonance)) << "cutoff " << cutoffByte << " resonance " << resonanceByte;
            ++compared;
            runaways += predicted;
        }
    }
    // These minimum counts keep the comparison from passing with too few cells or with none on the
    // runaway side.
    EXPECT_GT(compared, 100);
    EXPECT_GT(runaways, 20);
    // Resonance 89 runs away at cutoffs 50 to 61, resonance 88 nowhere.
    for (int cutoffByte = 0; cutoffByte <= 100; ++cutoffByte) {
        float cutoff = float(cutoffByte) * 0.01f;
        EXPECT_EQ(lowpassRunsAway(cutoff, 0.89f), cutoffByte >= 50 && cutoffByte <= 61) << cutoffByte;
        EXPECT_FALSE(lowpassRunsAway(cutoff, 0.88f)) << cutoffByte;
    }
}

TEST(PieceWarnings, PanAndOctaveLeftOutAreNamedWithTheLineToWrite) {
    const std::string body = "pattern p 16\n  play C4\nsection s 1\n  a: p\n";
    const std::string sound = "  VOLUME = 50\n  OSC_VOLUME = 50\n  route 0: env1 -> osc_volume x1\n";
    const struct {
        std::string instrument;
        std::string warnings;
    } cases[] = {
        {"instrument a\n" + sound,
         "t.song:2: warning: instrument 'a' (0): OSC_PAN is never set, so its byte 0 plays the oscillator hard left; write "
         "'pan centre' (OSC_PAN = 50) for the middle\n"
         "t.song:2: warning: instrument 'a' (0): OSC_OCTAVE is never set, so its byte 0 plays four octaves above the "
         "written notes; write 'octave 0' (OSC_OCTAVE = 50) for the written pitch\n"},
        {"instrument a\n" + sound + "  OSC_PAN = 0\n  OSC_OCTAVE = 0\n", ""},
        {"instrument a from init\n", ""},
        {"instrument b\n" + sound + "  pan left 10\n  octave -1\ninstrument a from b\n", ""},
    };
    // The warnings fire only for a parameter never set. Explicit 0 bytes draw none, and neither do
    // instruments that take OSC_PAN and OSC_OCTAVE from init or from another instrument.
    for (const auto& c : cases) EXPECT_EQ(warningsOf("tempo 120\n" + c.instrument + body), c.warnings) << c.instrument;
}
