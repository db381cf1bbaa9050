// MIDI tracks as notes of a song: a sixteenth note of the file is one row,
// whatever its tempo, and the track starts at row 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "midi_file.h"
#include "piece_source.h"

// The notes of one track, quantised to rows. Warnings ("where: warning:
// ...", one line each) for a tempo other than the song's, notes moved by
// more than a quarter of a row, note 0, notes never released and notes that
// overlap the same note. False with one line in error when the track does
// not exist or a note lies beyond the last row an image can reach.
bool importMidiTrack(const MidiFile& file, uint32_t track, uint32_t songTempo, const std::string& where,
                     std::vector<MidiPlacedNote>& notes, std::string& warnings, std::string& error);

// Reads the file of every midi line (relative to the source's folder) and
// fills in its notes. The error names the source line and the MIDI file.
bool loadMidiLines(PieceSource& source, std::string& warnings, std::string& error);

// The largest MIDI file read: far beyond any song.
const uint64_t MIDI_FILE_MAX_BYTES = 16u << 20;
