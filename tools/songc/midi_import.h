// MIDI tracks as notes of a song: a quarter note of the file is a beat of
// the song, whatever its tempo; the whole track from row 0, or a range of
// its bars placed at a bar of the song.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "midi_file.h"
#include "piece_source.h"

struct MidiSelection {
    bool range = false;                  // false: the whole track
    uint32_t firstBar = 0, lastBar = 0;  // the file's bars taken, from 0, both included
    uint64_t atRow = 0;                  // the song row the first one starts at
    uint64_t rowsPerQuarter = 4;
    bool tempoSaid = false;              // the file's tempo was reported for an earlier line
};

// The notes of one track, quantised to rows. Warnings ("where: warning:
// ...", one line each) for a tempo other than the song's, tempo changes,
// notes moved by more than a quarter of a row, note 0, notes never released,
// notes that overlap the same note and a track or range with no notes.
// False with one line in error when a note lies beyond the last row an
// image can reach, or with the file's tracks listed when the track does not
// exist. Notes that start in the range are taken, cut at its end.
bool importMidiTrack(const MidiFile& file, uint32_t track, uint32_t songTempo, const std::string& where,
                     std::vector<MidiPlacedNote>& notes, std::string& warnings, std::string& error,
                     const MidiSelection& selection = MidiSelection());

// Each track on a line (number, name, note count, channels, first and last
// bar) and the tempo: what --midi-info prints.
std::string midiInfoText(const MidiFile& file);

// Where a midi line's file comes from: the bytes at `path` (the line's path,
// resolved beside the source), or false with one line saying why, which
// the error puts after the line's place.
typedef bool (*MidiBytesReader)(void* context, const std::string& path, std::vector<uint8_t>& bytes,
                                std::string& problem);
// The files on disk, within MIDI_FILE_MAX_BYTES; only files, never a pipe.
bool readMidiFromDisk(void* context, const std::string& path, std::vector<uint8_t>& bytes, std::string& problem);

// Reads the file of every midi line (relative to the source's folder) and
// fills in its notes. The error names the source line and the MIDI file.
bool loadMidiLines(PieceSource& source, std::string& warnings, std::string& error,
                   MidiBytesReader read = readMidiFromDisk, void* context = nullptr);

// The largest MIDI file read: far beyond any song.
const uint64_t MIDI_FILE_MAX_BYTES = 16u << 20;
