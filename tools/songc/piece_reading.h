// Reading a source as a whole: parse it, read its MIDI files and lay its
// sections out, going on past faults so that one run reports every one.
#pragma once
#include <string>

#include "piece_events.h"
#include "piece_source.h"

// False with every error of every stage (parameters, notes, sections, MIDI
// files, presets) in line order, one a line, at most 20. The MIDI files'
// warnings go to midiWarnings.
bool readPiece(const std::string& text, const std::string& fileName, PieceSource& source, PieceEvents& events,
               std::string& midiWarnings, std::string& error);
