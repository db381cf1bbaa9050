// Finding the next note event of a list inside a block's time window:
// nearly every event of a list lies outside it, so the vector forms compare
// the times four (SSE2) or eight (AVX2) at a time. The kernel table's
// nextInWindow holds the form of the path in force.
#pragma once
#include <cstdint>

#include "song/note_event.h"

// The first event from `start` on with from <= time < to (a NaN time never
// is), or count.
uint32_t nextInWindowPlain(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to);
uint32_t nextInWindowSse2(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to);
uint32_t nextInWindowAvx2(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to);
