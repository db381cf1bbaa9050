/*
 * Finds the first note event from start on whose time lies in [from, to). The SSE2 form tests four
 * times at once and hands its leftover events to the plain form, so both give the same index, or
 * count when none matches.
 */
#include "synth/event_window.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint32_t nextInWindowPlain(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to) {
    for (uint32_t j = start; j < count; ++j) {
        // A NaN time fails both comparisons, so it never matches.
        if (from <= events[j].time && events[j].time < to) return j;
    }
    return count;
}

#if defined(__SSE2__)
uint32_t nextInWindowSse2(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to) {
    const __m128 low = _mm_set1_ps(from);
    const __m128 high = _mm_set1_ps(to);
    uint32_t j = start;
    for (; j + 4 <= count; j += 4) {
        // Two events fill 16 bytes; their times are lanes 0 and 2.
        const __m128 first = _mm_loadu_ps(&events[j].time);
        const __m128 second = _mm_loadu_ps(&events[j + 2].time);
        const __m128 times = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 inside = _mm_and_ps(_mm_cmple_ps(low, times), _mm_cmplt_ps(times, high));
        const int mask = _mm_movemask_ps(inside);
        // The lowest set bit is the earliest match: mask 0b0110 gives j + 1.
        if (mask) return j + uint32_t(__builtin_ctz(unsigned(mask)));
    }
    // The last events one by one, as the plain form takes them.
    return nextInWindowPlain(events, j, count, from, to);
}
#endif
