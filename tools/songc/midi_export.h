// A song's notes as a type-1 MIDI file for a sequencer: track 0 holds the
// tempo and the time signatures, track k + 1 the notes of instrument k under
// its name. From a source the bars and the beat are the source's (a quarter
// note is a beat of rows); from an image a row is a sixteenth note and the
// bars are 4/4.
#pragma once
#include <string>
#include <vector>

#include "bar_map.h"
#include "midi_file.h"
#include "song/song_image_file.h"

// Ticks per quarter note of the files written at four rows a beat: 24 ticks a
// row, whatever the beat.
const uint16_t MIDI_EXPORT_TICKS_PER_QUARTER = 96;
const uint16_t MIDI_EXPORT_TICKS_PER_ROW = 24;

// Events MIDI cannot carry are reported in warnings ("where: warning: ..."
// lines): note bytes 0 and above 127 are left out, velocities above 127 are
// written as 127, a tempo the file cannot hold is written as the nearest it
// can, and bars no time signature fits get none. An instrument without a
// name is named by its number ("instrument 3").
MidiFile songToMidi(const SongImageFile& song, const std::vector<std::string>& names, const std::string& title,
                    const std::string& where, std::string& warnings, const std::vector<BarRun>& bars = {});
