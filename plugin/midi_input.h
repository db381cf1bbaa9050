// Turns the MIDI messages of the plugin's input into note events of its one
// instrument: note on and off on any channel, the sustain pedal holding
// note-offs until it is lifted, all-notes-off and all-sound-off.
#pragma once
#include <cstdint>

struct Instrument;

enum MidiAction : uint8_t {
    MIDI_NOTHING = 0,
    MIDI_SILENCE_EFFECTS = 1,  // all sound off: the caller drops the effects' tails too
};

struct MidiInput {
    bool pedalDown;
    bool heldByPedal[128];

    void reset();
    MidiAction handle(Instrument& instrument, const uint8_t* message, uint32_t size);
};

// Every held voice goes into its release.
void releaseAllVoices(Instrument& instrument);
// Every voice stops at once: not held, not sounding.
void silenceAllVoices(Instrument& instrument);
