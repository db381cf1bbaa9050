/*
 * Turns three-byte channel messages into note calls on the instrument and keeps the sustain
 * pedal's state between calls. MidiInput holds whether the pedal is down and which notes had their
 * note-off held back by it. reset clears both and must run before the first handle. Only ALL SOUND
 * OFF reports back to the caller, which then resets the effect slots.
 */
#include "plugin/midi_input.h"

#include "synth/instrument.h"

static const uint8_t STATUS_NOTE_OFF = 0x80;
static const uint8_t STATUS_NOTE_ON = 0x90;
static const uint8_t STATUS_CONTROLLER = 0xB0;
static const uint8_t CONTROLLER_SUSTAIN = 64;
static const uint8_t CONTROLLER_ALL_SOUND_OFF = 120;
static const uint8_t CONTROLLER_ALL_NOTES_OFF = 123;
// The pedal counts as down from half way.
static const uint8_t PEDAL_DOWN_FROM = 64;

void MidiInput::reset() {
    pedalDown = false;
    for (bool& held : heldByPedal) held = false;
}

void releaseAllVoices(Instrument& instrument) {
    for (Voice& voice : instrument.voices) {
        if (voice.active) voice.release();
    }
}

void silenceAllVoices(Instrument& instrument) {
    for (Voice& voice : instrument.voices) voice.silence();
}

MidiAction MidiInput::handle(Instrument& instrument, const uint8_t* message, uint32_t size) {
    // Shorter messages, such as two-byte program changes, are ignored.
    if (size < 3) return MIDI_NOTHING;
    const uint8_t kind = message[0] & 0xF0;
    // Masking to seven bits keeps data1 below 128, so it always indexes heldByPedal in range.
    const uint8_t data1 = message[1] & 0x7F;
    const uint8_t data2 = message[2] & 0x7F;

    // Note 0 is no note to the engine's sequencer either.
    if ((kind == STATUS_NOTE_ON || kind == STATUS_NOTE_OFF) && data1 == 0) return MIDI_NOTHING;
    // A note-on with velocity 0 counts as a note-off and falls through to the next branch.
    if (kind == STATUS_NOTE_ON && data2 > 0) {
        // A note played again under the pedal is no longer held back, so lifting the pedal does
        // not cut the new note.
        heldByPedal[data1] = false;
        instrument.noteOn(data1, data2);
    } else if (kind == STATUS_NOTE_ON || kind == STATUS_NOTE_OFF) {
        if (pedalDown) {
            heldByPedal[data1] = true;
        } else {
            instrument.noteOff(data1);
        }
    } else if (kind == STATUS_CONTROLLER) {
        if (data1 == CONTROLLER_SUSTAIN) {
            bool down = data2 >= PEDAL_DOWN_FROM;
            // Only on the down-to-up edge: e.g. note 60 released while the pedal was down gets its
            // noteOff here, and its flag is cleared.
            if (pedalDown && !down) {
                for (int32_t note = 0; note < 128; ++note) {
                    if (heldByPedal[note]) instrument.noteOff(note);
                    heldByPedal[note] = false;
                }
            }
            pedalDown = down;
        } else if (data1 == CONTROLLER_ALL_NOTES_OFF) {
            for (bool& held : heldByPedal) held = false;
            // Held flags go first, so a later pedal lift sends no stale note-offs.
            releaseAllVoices(instrument);
        } else if (data1 == CONTROLLER_ALL_SOUND_OFF) {
            for (bool& held : heldByPedal) held = false;
            silenceAllVoices(instrument);
            return MIDI_SILENCE_EFFECTS;
        }
    }
    return MIDI_NOTHING;
}
