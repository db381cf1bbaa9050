// Standard MIDI Files, the one home of their byte layout: a reader of
// formats 0 and 1 (running status; a note-on of velocity 0 is a note-off)
// and a writer. Only what a song can use is kept: notes, tempo and track
// names, and time signatures written by the export; every other event is
// read past.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum MidiEventKind : uint8_t {
    MIDI_NOTE_OFF = 0,
    MIDI_NOTE_ON = 1,  // always with a velocity of 1 or more
    MIDI_TEMPO = 2,
    MIDI_TIME_SIGNATURE = 3,  // written only: the reader keeps a track's first in the track
};

struct MidiEvent {
    uint64_t tick;  // from the start of the track
    MidiEventKind kind;
    uint8_t channel;
    uint8_t note;
    uint8_t velocity;
    uint32_t tempo;  // MIDI_TEMPO: microseconds per quarter note
    // MIDI_TIME_SIGNATURE: beatsPerBar notes of 1 / 2^beatUnitPower.
    uint8_t beatsPerBar = 0;
    uint8_t beatUnitPower = 0;
};

struct MidiTrack {
    std::string name;               // the first track-name event; "" without one
    std::vector<MidiEvent> events;  // in file order, ticks never go back
    uint64_t endTick = 0;           // the end-of-track event, or the last event
    // The first time signature: beatsPerBar notes of 1 / 2^beatUnitPower;
    // 0 beats when the track has none.
    uint8_t beatsPerBar = 0;
    uint8_t beatUnitPower = 0;
};

struct MidiFile {
    uint16_t format = 1;
    uint16_t ticksPerQuarter = 96;
    std::vector<MidiTrack> tracks;

    // Reads a whole file. False with one line in error naming the fault
    // (not the file: the caller knows it), and the record left empty.
    bool parse(const uint8_t* bytes, uint64_t size, std::string& error);
    // The file's bytes: the header, then each track with its name, its
    // events (with running status) and its end.
    std::vector<uint8_t> write() const;
    // The length of a bar in ticks, from the first time signature of any
    // track (4/4 when there is none), rounded down to a whole tick.
    uint64_t ticksPerBar() const;
};

// 500,000 microseconds per quarter note: the tempo of a file that names none.
const uint32_t MIDI_DEFAULT_TEMPO = 500000;
