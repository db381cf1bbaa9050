// The event window written once over a lane type (see event_window.h):
// WIDTH events' times compared at once, the last events one lane at a time.
// Only the files that instantiate kernels for one target include this,
// after their other headers; everything here has internal linkage.
#pragma once
#include <cstddef>
#include <cstdint>

#include "song/note_event.h"
#include "support/scalar_lanes.h"

namespace {

static_assert(sizeof(NoteEvent) == 2 * sizeof(float) && offsetof(NoteEvent, time) == 0,
              "an event's time is every other float");

template <typename Lanes>
uint32_t nextInWindowOn(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to) {
    constexpr uint32_t W = Lanes::WIDTH;
    const Lanes low = Lanes::splat(from);
    const Lanes high = Lanes::splat(to);
    uint32_t j = start;
    for (; j + W <= count; j += W) {
        // Half a vector's events fill a vector; their times are the even lanes.
        const Lanes times =
            Lanes::evenLanes(Lanes::loadAny(&events[j].time), Lanes::loadAny(&events[j + W / 2].time));
        const uint32_t first = Lanes::firstSetLane(lanesAtLeast(times, low) & lanesBelow(times, high));
        if (first < W) return j + first;
    }
    if constexpr (W > 1) {
        return nextInWindowOn<ScalarLanes>(events, j, count, from, to);
    } else {
        return count;
    }
}

}  // namespace
