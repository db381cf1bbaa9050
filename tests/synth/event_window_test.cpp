// The event scan on every path against the plain one: a window's first
// event wherever it sits among the vector steps, the window's edges, times
// out of order and times that are not numbers.
#include "synth/event_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/simd_paths.h"
#include "synth/kernel_table.h"

namespace {

std::vector<NoteEvent> eventsAt(const std::vector<float>& times) {
    std::vector<NoteEvent> events;
    for (float t : times) events.push_back({t, 60, 100});
    return events;
}

// Every event of the window from `start` on, as the block renderer walks them.
std::vector<uint32_t> matches(const std::vector<NoteEvent>& events, uint32_t start, float from, float to,
                              SimdPath path) {
    const uint32_t count = uint32_t(events.size());
    std::vector<uint32_t> found;
    const KernelTable& k = kernelsFor(path);
    for (uint32_t j = k.nextInWindow(events.data(), start, count, from, to); j < count;
         j = k.nextInWindow(events.data(), j + 1, count, from, to)) {
        found.push_back(j);
    }
    return found;
}

TEST(EventWindow, EveryPathFindsTheSameEvents) {
    std::vector<float> times;
    for (int i = 0; i < 37; ++i) times.push_back(float(i) * 0.5f);
    times[5] = NAN;
    times[11] = 2.0f;   // out of order: inside [2, 2.5) long before its turn
    times[30] = -1.0f;
    const std::vector<NoteEvent> events = eventsAt(times);
    const float windows[][2] = {{0.0f, 0.1f}, {2.0f, 2.5f}, {3.5f, 4.0f}, {4.0f, 4.5f}, {9.0f, 9.5f},
                                {17.5f, 18.0f}, {18.0f, 99.0f}, {-2.0f, -0.5f}, {NAN, 5.0f}, {100.0f, 200.0f}};
    for (SimdPath path : vectorPathsThatRun()) {
        for (const auto& w : windows) {
            for (uint32_t start : {0u, 1u, 3u, 8u, 12u}) {
                const std::vector<uint32_t> expected = matches(events, start, w[0], w[1], SIMD_PLAIN);
                const std::vector<uint32_t> actual = matches(events, start, w[0], w[1], path);
                EXPECT_EQ(expected, actual) << simdPathName(path) << ", window " << w[0] << ".." << w[1]
                                            << ", from event " << start;
            }
        }
    }
    // The plain path itself: [2, 2.5) holds events 4 and 11; 5 is NaN.
    EXPECT_EQ(matches(events, 0, 2.0f, 2.5f, SIMD_PLAIN), (std::vector<uint32_t>{4, 11}));
}

}  // namespace
