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
#include <utility>
#include <vector>

#include "midi_import.h"
#include "piece_events.h"

// Sets the volumes for a "loudness" line, as reachLoudness does.
typedef bool (*LoudnessReacher)(PieceSource& source, const PieceEvents& events, std::vector<uint8_t>& image,
                                std::string& report, std::string& error);
// loudness_setting.h's, named here without its header (the render tool has
// names of its own that its header's would meet).
bool reachLoudness(PieceSource& source, const PieceEvents& events, std::vector<uint8_t>& image,
                   std::string& report, std::string& error);

// Where the driver reads what a source names beside itself, and what sets
// the volumes for a "loudness" line: natively the MIDI files come from disk
// and the song is rendered and measured; the studio page reads the files
// dropped into it and has no measure (null: a warning says the volumes stay
// as written, and the native compiler sets them).
struct PieceReading {
    MidiBytesReader readMidi = readMidiFromDisk;
    void* midiContext = nullptr;
    LoudnessReacher reachLoudness = ::reachLoudness;
};

// Parses the source and reads its presets: the source tree with every
// instrument's bytes. False with the errors of both, in line order.
bool readSourceTree(const std::string& text, const std::string& fileName, PieceSource& source, std::string& error);

// Parses the source, reads its presets and its MIDI files and lays its sections out,
// going on past faults. False with every error of every stage (parameters,
// notes, sections, MIDI files, presets) in line order, one a line, at most
// MOST_ERRORS. The MIDI files' warnings go to midiWarnings.
bool readPiece(const std::string& text, const std::string& fileName, PieceSource& source, PieceEvents& events,
               std::string& midiWarnings, std::string& error, const PieceReading& reading = {});

// What a source says that its image does not hold: its bars, the names of
// its instruments, its title and its sections (name and bars, in order).
struct PieceLayout {
    std::vector<BarRun> bars;
    std::vector<std::string> instrumentNames;
    std::string title;
    std::vector<std::pair<std::string, uint32_t>> sections;
    uint32_t totalRows = 0;
};

// Everything at once: parse, read the MIDI files, expand, check the counts,
// build the image; the warnings found on the way and the layout when asked
// for.
bool compilePiece(const std::string& text, const std::string& fileName, std::vector<uint8_t>& image,
                  std::string& error, std::string* warnings = nullptr, PieceLayout* layout = nullptr,
                  const PieceReading& reading = {});
