// Turns a song image into the synth's state: one instrument per slot with
// its parameters, and each instrument's note events with times in seconds.
#include "song/bit_reader.h"
#include "song/note_event.h"
#include "song/song_image.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth.h"

void Synth::clearInstruments() {
    for (uint32_t i = 0; i < MAX_INSTRUMENTS; ++i) {
        eventLists[i].clear();
        instrumentCount = 0;
        freeInstrument(instruments[i]);
    }
}

// A record whose voices cannot all get their filter blocks is not usable:
// the slot stays empty, as when the record itself could not be had.
static Instrument* createInstrument() {
    Instrument* instrument = allocateInstrument();
    if (!instrument) return nullptr;
    bool complete = true;
    for (Voice& voice : instrument->voices) complete = voice.allocateBlocks() && complete;
    if (!complete) freeInstrument(instrument);
    return instrument;
}


void Synth::loadSong(const uint8_t* image, uint32_t bytes) {
    clearInstruments();
    BitReader reader;
    if (!reader.init(image, bytes)) return;

    uint32_t count = reader.readU16();
    // More than 32 instruments is outside the format; the extra ones are not read.
    if (count > MAX_INSTRUMENTS) count = MAX_INSTRUMENTS;
    instrumentCount = count;
    uint32_t tempo = reader.readU16();
    bpm = tempo;
    const float rowDuration = songRowDuration(tempo);

    uint32_t eventCounts[MAX_INSTRUMENTS];
    for (uint32_t i = 0; i < count; ++i) {
        instruments[i] = createInstrument();
        if (instruments[i]) instruments[i]->reset();
        eventCounts[i] = reader.readU16();
        // Without room for the events they are read and dropped.
        if (!eventLists[i].resize(eventCounts[i])) eventLists[i].clear();
    }

    reader.readU32();  // "INST"
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t k = 0; k < PARAM_COUNT; ++k) {
            float value = paramFromByte(reader.readU8());
            if (instruments[i]) instruments[i]->params[k] = value;
        }
    }

    reader.readU32();  // "SONG"
    for (uint32_t i = 0; i < count; ++i) {
        EventList& list = eventLists[i];
        uint32_t n = eventCounts[i];
        bool stored = list.count == n;
        uint32_t row = 0;
        for (uint32_t j = 0; j < n; ++j) {
            row += reader.readU16();
            if (stored) list.at<NoteEvent>(j)->time = float(row) * rowDuration;
        }
        for (uint32_t j = 0; j < n; ++j) {
            uint8_t note = uint8_t(reader.readU8());
            if (stored) list.at<NoteEvent>(j)->note = note;
        }
        for (uint32_t j = 0; j < n; ++j) {
            uint8_t velocity = uint8_t(reader.readU8());
            if (stored) list.at<NoteEvent>(j)->velocity = velocity;
        }
    }
    reader.readU32();  // "ENDS"
    reader.release();
}
