// Finding the next note event of a list inside a block's time window:
// nearly every event of a list lies outside it, so the times are compared
// four (SSE2) or eight (AVX2) at a time.
#pragma once
#include <cstdint>

#include "song/note_event.h"
#include "support/simd_path.h"

// The first event from `start` on with from <= time < to (a NaN time never
// is), or count.
uint32_t nextInWindow(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to,
                      SimdPath path);
// The AVX2 form: whole steps of eight from `start`; returns the first match
// or the first event it did not look at.
uint32_t nextInWindowAvx2(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to,
                          bool* found);
