// A song's notes as a type-1 MIDI file for a sequencer: track 0 holds the
// tempo, track k + 1 the notes of instrument k under its name. A row is a
// sixteenth note.
#pragma once
#include <string>
#include <vector>

#include "midi_file.h"
#include "song/song_image_file.h"

// Ticks per quarter note of the files written: 24 ticks a row.
const uint16_t MIDI_EXPORT_TICKS_PER_QUARTER = 96;

// Events MIDI cannot carry are reported in warnings ("where: warning: ..."
// lines): note bytes 0 and above 127 are left out, velocities above 127 are
// written as 127, and a tempo the file cannot hold is written as the
// nearest it can.
MidiFile songToMidi(const SongImageFile& song, const std::vector<std::string>& names, const std::string& title,
                    const std::string& where, std::string& warnings);
