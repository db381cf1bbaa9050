// The looping ring as the device sees it: pulls wrap at the end and move the
// play position; a stopped or lost ring plays silence and stays put.
#include <gtest/gtest.h>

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
