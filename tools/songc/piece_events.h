// Turns a parsed piece into each instrument's note events (rows, notes,
// velocities, a note-off for every note) and into the song image bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "piece_source.h"

struct PieceEvent {
    uint32_t row;
    uint8_t note;
    uint8_t velocity;  // 0 releases the note
};

// Where a run of bars of one length starts: one per section, in order.
struct BarRun {
    uint32_t startRow;
    uint32_t rowsPerBar;
    uint32_t rowsPerBeat;
};

struct PieceEvents {
    std::vector<std::vector<PieceEvent>> perInstrument;  // in instrument order, sorted by row
    uint32_t totalRows = 0;                              // the sections' length in rows
    uint32_t imageTempo = 0;  // the tempo the image holds: tempo x beat / 4
    std::vector<BarRun> bars;
    std::string warnings;  // "file:line: warning: ..." lines the expansion found
};

// Lays the sections out one after another and expands every track. False
// with "file:line: what" when a name is unknown, a track overruns its
// section, a note leaves 1 to 127, or a note overlaps itself (its note-off
// would also end the other). At one row, note-offs come before note-ons.
bool expandPiece(const PieceSource& source, PieceEvents& events, std::string& error);

// Instruments whose "events N" differs from what they expand to, one line
// each; empty when every count matches.
std::string eventCountMismatches(const PieceSource& source, const PieceEvents& events);

// One line per instrument: name, events, expected count, first and last row.
std::string eventCountTable(const PieceSource& source, const PieceEvents& events);

// The image: header, "INST", parameter bytes, "SONG", per instrument the
// row deltas, notes and velocities, "ENDS". False when the piece does not
// fit the format (more than 32 instruments, a count or delta above 65535).
bool buildSongImage(const PieceSource& source, const PieceEvents& events, std::vector<uint8_t>& image,
                    std::string& error);

// The image as a C++ source that defines SONG_IMAGE, SONG_IMAGE_BYTES and
// SONG_TITLE (the title byte for byte).
std::string songImageCpp(const std::vector<uint8_t>& image, const std::string& sourceName,
                         const std::string& title);

// What a source says that its image does not hold: its bars and the names
// of its instruments.
struct PieceLayout {
    std::vector<BarRun> bars;
    std::vector<std::string> instrumentNames;
};

// Everything at once: parse, read the MIDI files, expand, check the counts,
// build the image; the warnings found on the way and the layout when asked
// for.
bool compilePiece(const std::string& text, const std::string& fileName, std::vector<uint8_t>& image,
                  std::string& error, std::string* warnings = nullptr, PieceLayout* layout = nullptr);
