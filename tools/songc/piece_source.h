// The text source of a piece as read from a .song file: the instruments with
// their parameter bytes, the note patterns and the sections that lay the
// patterns out in time. Parsing only records what is written; the later
// stages (piece_compiler.h) read the files it names, turn it into note
// events and check that it all fits together.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "loudness_aim.h"

const uint32_t PIECE_PARAM_COUNT = 110;
// Without "bar" and "beat" lines a bar is 16 rows and a beat 4.
const uint32_t ROWS_PER_BAR = 16;
const uint32_t ROWS_PER_BEAT = 4;
// Sources are text of a few hundred kilobytes; anything past this is not one.
const uint64_t PIECE_SOURCE_MAX_BYTES = 16u << 20;

// A bar's time signature: `beats` notes of 1 / 2^unitPower (3/4, 6/8).
struct BarMeter {
    uint32_t beats;  // 0: not written
    uint32_t unitPower;
};

struct PieceInstrument {
    std::string name;
    std::string sound;            // one line on the sound it makes
    uint8_t params[PIECE_PARAM_COUNT] = {};
    int32_t expectedEvents = -1;  // "events N"; -1 when not given
    int line = 0;
    int paramLines[PIECE_PARAM_COUNT] = {};  // where each byte was set; 0 when never
    bool copied = false;                     // started from another instrument or init
    std::string presetPath;                  // the LV2 preset it started from, as opened; or empty
    std::string presetLineText;              // its line as written, for the columns of a preset's faults
    int32_t copiedFrom = -1;                 // the instrument it started from ("from OTHER"); -1 when none
    uint32_t index = 0;                      // its place in the image, by which the render numbers it
};

// "instrument 'pad' (2)": how warnings name an instrument.
inline std::string instrumentLabel(const PieceInstrument& instrument) {
    return "instrument '" + instrument.name + "' (" + std::to_string(instrument.index) + ")";
}

// One note of a pattern, rows counted from the pattern's start.
struct PatternNote {
    uint32_t row;
    uint32_t length;  // rows until the note-off, at least 1
    int32_t note;
    int32_t velocity;
    int line;
};

struct PiecePattern {
    std::string name;
    uint32_t rows = 0;
    std::vector<PatternNote> notes;
    int line = 0;
};

// One token of a track line: a pattern (or a bar of rest) played `repeat`
// times, transposed, its velocities scaled by a percentage that may ramp
// from velocityFrom to velocityTo over the whole span.
struct Placement {
    std::string pattern;  // "rest" for one silent bar
    uint32_t repeat = 1;
    int32_t transpose = 0;
    int32_t velocityFrom = 100;
    int32_t velocityTo = 100;
    int column = 1;  // where it is written
};

struct Track {
    std::string instrument;
    std::vector<Placement> placements;
    int line = 0;
    int column = 1;
};

struct PieceSection {
    std::string name;
    uint32_t bars = 0;
    uint32_t rowsPerBar = 0;  // "bar N" inside the section; 0: the song's
    BarMeter meter = {0, 0};  // "bar 12 6/8": its meter as written
    int barLine = 0;
    std::vector<Track> tracks;
    int line = 0;
};

// One event of a "raw" block, written as it goes into the image: any note
// and velocity byte, in the order written.
struct RawEvent {
    uint32_t row;
    uint8_t note;
    uint8_t velocity;  // 0 releases the note
    int line;
};

// "raw NAME": events placed by absolute row after the pattern events of
// the same row, in the order they are written.
struct RawBlock {
    std::string instrument;
    std::vector<RawEvent> events;
    int line = 0;
};

// A note read from a MIDI file, in rows from the start of the song.
struct MidiPlacedNote {
    uint32_t row;
    uint32_t length;
    int32_t note;
    int32_t velocity;
};

// 'midi "theme.mid" track 2 bars 8-15 -> lead at 32': the track's notes
// (of those bars, when given) from the song's bar (0 when not given). The
// notes are filled in by loadMidiLines.
struct MidiLine {
    std::string path;  // as written, relative to the source's folder
    uint32_t track = 0;
    bool hasBars = false;  // "bars 8-15": a range of the file's bars
    uint32_t firstBar = 0, lastBar = 0;
    uint32_t atBar = 0;    // "at 32": the song's bar they start at
    std::string instrument;
    int line = 0;
    int column = 1;  // of the file's name
    std::vector<MidiPlacedNote> notes;
};

struct PieceSource {
    std::string fileName;
    std::string title;
    uint32_t tempo = 0;
    bool hasTempo = false;
    int tempoLine = 0;
    uint32_t rowsPerBar = 0;  // "bar N" outside a section; 0: four beats
    BarMeter meter = {0, 0};  // "bar 12 6/8": the song's meter as written
    int barLine = 0;
    uint32_t rowsPerBeat = ROWS_PER_BEAT;
    int beatLine = 0;
    std::vector<PieceInstrument> instruments;
    std::vector<PiecePattern> patterns;
    std::vector<PieceSection> sections;
    std::vector<RawBlock> rawBlocks;
    std::vector<MidiLine> midiLines;
    LoudnessAim loudness;  // "loudness -16": VOLUME set by the compiler
    std::string warnings;  // "file:line: warning: ..." lines the parser found
    // Names of patterns and instruments whose defining line was faulty:
    // already reported, so not reported again where they are used.
    std::set<std::string> unreadNames;
};

// The song's bar: its "bar" line, or four beats.
uint32_t songRowsPerBar(const PieceSource& source);
// A section's bar: its own "bar" line, or the song's.
uint32_t sectionRowsPerBar(const PieceSource& source, const PieceSection& section);
