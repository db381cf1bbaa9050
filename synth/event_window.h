// Finding the next note event of a list inside a block's time window:
// nearly every event of a list lies outside it, so the kernel table's
// nextInWindow compares a vector's worth of times at once
// (synth/event_window_kernel.h): the first event from `start` on with
// from <= time < to (a NaN time never is), or count.
#pragma once
#include "song/note_event.h"
