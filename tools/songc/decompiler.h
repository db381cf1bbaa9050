// A song image back to a readable source: instruments with words for the
// bytes that choose, and each instrument's notes as one pattern per bar,
// laid out in sections. Events that patterns cannot say (a note-off with no
// note-on, an on and off in one row, an unusual order within a row, note 0,
// velocities above 127) put the instrument's events in a raw block instead,
// so compiling the source always gives the same image back.
#pragma once
#include <string>

#include "song/song_image_file.h"

struct DecompileOptions {
    std::string title;  // written as the title line when not empty
    // The title is the image file's name: an image holds no title, so the
    // line says so and the title can be given instead.
    bool titleFromFileName = false;
    // When not empty, instruments whose events are plain notes read them
    // from this MIDI file (as written by exportMidi, track k + 1 for
    // instrument k) instead of from patterns.
    std::string midiPath;
    // Parameter values in their units ("800Hz", "-6dB") where a value
    // compiles back to the byte; bytes elsewhere.
    bool units = false;
};

std::string decompileSong(const SongImageFile& song, const DecompileOptions& options);

// The lines of an instrument block that set its 110 bytes: words where they
// compile back to the same byte, values in units when asked for, bytes
// elsewhere, 0 left out (but pan and octave).
std::string instrumentSettingsText(const uint8_t* params, bool units = false);

// The name the decompiled source and the exported MIDI file give
// instrument k: "inst0", "inst1", ...
std::string decompiledInstrumentName(size_t index);
