// The render thread's pause for room: it ends as soon as the device has
// played on, and otherwise after the time it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/posix/sound_buffer.h"

using Clock = std::chrono::steady_clock;

static double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct SoundWaitTest : ::testing::Test {
    SoundBuffer buffer;
    std::vector<uint8_t> heard = std::vector<uint8_t>(64);

    void SetUp() override {
        ASSERT_TRUE(buffer.ring.create(1024));
        buffer.ring.looping.store(true);
        buffer.device = nullptr;
        buffer.pullsSeen = 0;
    }
    void TearDown() override { buffer.ring.release(); }
};

TEST_F(SoundWaitTest, WithoutPlayItWaitsTheWholeTime) {
    auto start = Clock::now();
    soundBufferWaitForPlay(&buffer, 30000);
    EXPECT_GE(millisecondsSince(start), 29.0);
}

// A long limit: on a busy machine the wake-up may come late, but never near it.
const uint32_t LONG_WAIT_MICROSECONDS = 5000000;

TEST_F(SoundWaitTest, PlaySinceTheLastWaitEndsItAtOnce) {
    soundBufferPullForDevice(&buffer, heard.data(), 64);
    auto start = Clock::now();
    soundBufferWaitForPlay(&buffer, LONG_WAIT_MICROSECONDS);
    EXPECT_LT(millisecondsSince(start), 2500.0);
    // That play has now been seen: the next wait runs to its limit.
    start = Clock::now();
    soundBufferWaitForPlay(&buffer, 30000);
    EXPECT_GE(millisecondsSince(start), 29.0);
}

TEST_F(SoundWaitTest, PlayDuringTheWaitEndsIt) {
    std::thread device([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        soundBufferPullForDevice(&buffer, heard.data(), 64);
    });
    auto start = Clock::now();
    soundBufferWaitForPlay(&buffer, LONG_WAIT_MICROSECONDS);
    double took = millisecondsSince(start);
    device.join();
    EXPECT_GE(took, 40.0);
    EXPECT_LT(took, 2500.0);
}

// The writer's only wake-up besides the device's pulls: without it, stopping
// would wait out the writer's time limit.
TEST_F(SoundWaitTest, AHaltDuringTheWaitEndsIt) {
    std::thread halt([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        soundBufferStop(&buffer);
    });
    auto start = Clock::now();
    soundBufferWaitForPlay(&buffer, LONG_WAIT_MICROSECONDS);
    double took = millisecondsSince(start);
    halt.join();
    EXPECT_GE(took, 40.0);
    EXPECT_LT(took, 2500.0);
}

TEST_F(SoundWaitTest, SilenceFromAStoppedBufferFreesNoRoomAndWakesNobody) {
    buffer.ring.looping.store(false);
    soundBufferPullForDevice(&buffer, heard.data(), 64);
    auto start = Clock::now();
    soundBufferWaitForPlay(&buffer, 30000);
    EXPECT_GE(millisecondsSince(start), 29.0);
}
