#include "platform/tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Two threads pinned at once each read their own value, above the
// process-wide pin, and see the process-wide pin again once they let go.
TEST(ThreadTickPin, EachThreadReadsItsOwnPin) {
    pinTickCount(7);
    std::atomic<int> ready{0};
    uint32_t seen[2][2] = {};
    auto reader = [&](int index, uint32_t value) {
        {
            ThreadTickPin pin(value);
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();  // both pins held at once
            seen[index][0] = tickCount();
        }
        seen[index][1] = tickCount();
    };
    std::thread a(reader, 0, 1000u);
    std::thread b(reader, 1, 2000u);
    a.join();
    b.join();
    EXPECT_EQ(seen[0][0], 1000u);
    EXPECT_EQ(seen[1][0], 2000u);
    EXPECT_EQ(seen[0][1], 7u);
    EXPECT_EQ(seen[1][1], 7u);
    EXPECT_EQ(tickCount(), 7u);
    unpinTickCount();
}

TEST(ThreadTickPin, NestedPinPutsBackTheOuterOne) {
    ThreadTickPin outer(5);
    {
        ThreadTickPin inner(9);
        EXPECT_EQ(tickCount(), 9u);
    }
    EXPECT_EQ(tickCount(), 5u);
}
