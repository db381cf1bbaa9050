// One note event in memory: its time in seconds, its note and velocity.
#pragma once
#include <cstdint>

struct NoteEvent {
    float time;        // seconds from the start of the song
    uint8_t note;      // 0 = no note, never acted on
    uint8_t velocity;  // 0 = note off
};
static_assert(sizeof(NoteEvent) == 8, "a note event is 8 bytes");
