// The compiler's driver. Its stages, each in its own files:
//   reading    source_text     lines, words, the places messages name
//   parsing    piece_parser    the text into the source tree (piece_source.h)
//   resolving  preset_reading, midi_import   presets and midi files, after the parse
//   expanding  piece_events    sections and patterns into note events
//   checking   piece_checks, piece_warnings   counts; what sounds wrong
//   writing    image_writer    the image and its C++ form
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "piece_events.h"

// Parses the source and reads its presets: the source tree with every
// instrument's bytes. False with the errors of both, in line order.
bool readSourceTree(const std::string& text, const std::string& fileName, PieceSource& source, std::string& error);

// Parses the source, reads its presets and its MIDI files and lays its sections out,
// going on past faults. False with every error of every stage (parameters,
// notes, sections, MIDI files, presets) in line order, one a line, at most
// MOST_ERRORS. The MIDI files' warnings go to midiWarnings.
bool readPiece(const std::string& text, const std::string& fileName, PieceSource& source, PieceEvents& events,
               std::string& midiWarnings, std::string& error);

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
