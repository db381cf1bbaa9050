// The looping ring as the device sees it: pulls wrap at the end and move the
// play position; a stopped or lost ring plays silence and stays put; what the
// writer unlocked is what the device's thread reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/sound_ring.h"

TEST(SoundRing, PullWrapsFromTheLastByteToTheFirst) {
    SoundRing ring;
    ASSERT_TRUE(ring.create(16));
    for (uint8_t i = 0; i < 16; ++i) ring.bytes[i] = i;
    ring.setPosition(12);
    ring.looping.store(true);
    std::vector<uint8_t> out(8);
    ring.pull(out.data(), 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{12, 13, 14, 15, 0, 1, 2, 3}));
    EXPECT_EQ(ring.playPosition.load(), 4u);
    ring.release();
}

TEST(SoundRing, StoppedOrLostRingPlaysSilenceAndStaysPut) {
    SoundRing ring;
    ASSERT_TRUE(ring.create(16));
    for (uint8_t i = 0; i < 16; ++i) ring.bytes[i] = 0x55;
    ring.setPosition(4);
    std::vector<uint8_t> out(8, 0xFF);
    ring.pull(out.data(), 8);
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
    ring.looping.store(true);
    ring.lost.store(true);
    out.assign(8, 0xFF);
    ring.pull(out.data(), 8);
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(ring.playPosition.load(), 4u);
    ring.release();
}

TEST(SoundRing, LockHandsOutOneOrTwoRegions) {
    SoundRing ring;
    ASSERT_TRUE(ring.create(16));
    SoundRegions regions;
    ASSERT_EQ(ring.lock(4, 8, &regions), SOUND_OK);
    EXPECT_EQ(regions.first, ring.bytes + 4);
    EXPECT_EQ(regions.firstBytes, 8u);
    EXPECT_EQ(regions.second, nullptr);
    EXPECT_EQ(ring.lock(0, 4, &regions), SOUND_INVALID_CALL) << "one lock at a time";
    SoundRegions first = {ring.bytes + 4, 8, nullptr, 0};
    ASSERT_EQ(ring.unlock(first), SOUND_OK);
    ASSERT_EQ(ring.lock(12, 8, &regions), SOUND_OK);
    EXPECT_EQ(regions.first, ring.bytes + 12);
    EXPECT_EQ(regions.firstBytes, 4u);
    EXPECT_EQ(regions.second, ring.bytes);
    EXPECT_EQ(regions.secondBytes, 4u);
    EXPECT_EQ(ring.unlock(regions), SOUND_OK);
    EXPECT_EQ(ring.lock(16, 4, &regions), SOUND_INVALID_CALL);
    EXPECT_EQ(ring.lock(0, 17, &regions), SOUND_INVALID_CALL);
    ring.release();
}

// A writer thread and a device thread as in the player: the device learns that
// a block is there only from the time that passes (a relaxed counter here),
// and the writer learns that a block was played from the play position, as
// the room test does. Nothing else orders the bytes, so the ring must publish
// them itself; ThreadSanitizer reports a race on them when it does not.
TEST(SoundRing, UnlockPublishesTheWrittenBytesToTheDeviceThread) {
    const uint32_t BLOCK = 256;
    const uint32_t BLOCKS_IN_RING = 4;
    const uint32_t BLOCKS = 300;
    SoundRing ring;
    ASSERT_TRUE(ring.create(BLOCK * BLOCKS_IN_RING));
    ring.looping.store(true);
    std::atomic<uint32_t> written{0};
    std::atomic<uint32_t> played{0};

    std::thread writer([&] {
        for (uint32_t k = 0; k < BLOCKS; ++k) {
            // Room: block k may overwrite block k - BLOCKS_IN_RING once it was played.
            while (k >= played.load(std::memory_order_relaxed) + BLOCKS_IN_RING) std::this_thread::yield();
            ring.playPosition.load(std::memory_order_acquire);
            SoundRegions regions;
            if (ring.lock(k % BLOCKS_IN_RING * BLOCK, BLOCK, &regions) == SOUND_OK) {
                std::fill_n(static_cast<uint8_t*>(regions.first), regions.firstBytes, uint8_t(k + 1));
                ring.unlock(regions);
            }
            written.store(k + 1, std::memory_order_relaxed);
        }
    });
    std::vector<uint8_t> heard(BLOCK);
    uint32_t wrong = 0;
    for (uint32_t k = 0; k < BLOCKS; ++k) {
        while (written.load(std::memory_order_relaxed) <= k) std::this_thread::yield();
        ring.pull(heard.data(), BLOCK);
        for (uint8_t byte : heard) wrong += byte != uint8_t(k + 1);
        played.store(k + 1, std::memory_order_relaxed);
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(ring.unlocks.load(), BLOCKS);
    ring.release();
}
