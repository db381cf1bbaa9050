// The sound output against a buffer that plays nowhere: its play position
// moves only when a test sets it or pulls from it as the device would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/sound_output.h"
#include "platform/posix/sound_buffer.h"
#include "song/note_event.h"
#include "synth/synth.h"

// Half the ring: the write cursor starts this far ahead of the play position.
static const uint32_t LEAD = OUTPUT_BUFFER_BYTES / 2;

// A ring with no device behind it: the output writes straight into it and the test moves the play
// position by hand.
struct SoundOutputTest : ::testing::Test {
    SoundBuffer buffer;
    SoundOutput output;

    void SetUp() override {
        ASSERT_TRUE(buffer.ring.create(OUTPUT_BUFFER_BYTES));
        buffer.device = nullptr;
        buffer.pullsSeen = 0;
        output.device = nullptr;
        output.buffer = &buffer;
        output.writeCursor = LEAD;
        output.bufferBytes = OUTPUT_BUFFER_BYTES;
        output.synth = nullptr;
        output.stopRequested.store(false);
        output.thread = nullptr;
    }
    void TearDown() override { buffer.ring.release(); }

    void fillRing(uint8_t value) { std::memset(buffer.ring.bytes, value, OUTPUT_BUFFER_BYTES); }
    uint32_t countInRing(uint32_t offset, uint32_t bytes, uint8_t value) {
        uint32_t found = 0;
        for (uint32_t i = 0; i < bytes; ++i) found += buffer.ring.bytes[offset + i] == value;
        return found;
    }
};

TEST_F(SoundOutputTest, RoomTestKeepsHalfABufferToHalfABufferPlusOneBlockOfLead) {
    struct Case {
        uint32_t writeCursor, play;
        bool room;
    };
    // No room while the write cursor is 88,200 to 90,248 bytes ahead of play, that is half a
    // buffer up to half a buffer plus one 2048-byte block. Less than that leaves room. More counts
    // as overtaken and also leaves room; for example, write 90,749 with play 500 is 90,249 ahead.
    const Case cases[] = {
        {LEAD, 0, false},                  // just started: exactly half a buffer ahead
        {LEAD + 10000, 10001, true},       // 88,199 ahead
        {LEAD + 10000, 10000, false},      // 88,200
        {LEAD + 2048 + 500, 500, false},   // 90,248
        {LEAD + 2049 + 500, 500, true},    // 90,249: overtaken
        {1000, 1000 + LEAD + 1, true},     // behind the play position across the wrap: 88,199
        {1000, 1000 + LEAD, false},        // 88,200 across the wrap
        {100, 100, true},                  // play position right on the write position
    };
    for (const Case& c : cases) {
        output.writeCursor = c.writeCursor;
        buffer.ring.setPosition(c.play);
        EXPECT_EQ(output.hasRoom(), c.room) << "write " << c.writeCursor << " play " << c.play;
    }
}

// Forty-four 2048-byte blocks from 88,200 end at 178,312, which is 1,912 past the 176,400-byte
// ring. Block 44 therefore puts 136 bytes at the end and 1,912 at the start.
TEST_F(SoundOutputTest, TheFortyFourthBlockAfterStartWrapsAroundTheEnd) {
    fillRing(0xEE);
    std::vector<int16_t> block(BLOCK_BYTES / 2);
    for (uint8_t n = 1; n <= 44; ++n) {
        // Each block is filled with its own number, so the bytes show which block wrote them.
        std::memset(block.data(), n, BLOCK_BYTES);
        output.writeBlock(block.data());
    }
    EXPECT_EQ(output.writeCursor, 1912u);
    EXPECT_EQ(countInRing(176264, 136, 44), 136u);
    EXPECT_EQ(countInRing(0, 1912, 44), 1912u);
    EXPECT_EQ(countInRing(1912, LEAD - 1912, 0xEE), LEAD - 1912) << "nothing past the split";
    EXPECT_EQ(countInRing(176264 - BLOCK_BYTES, BLOCK_BYTES, 43), BLOCK_BYTES);
    EXPECT_EQ(countInRing(LEAD, BLOCK_BYTES, 1), BLOCK_BYTES);
}

// After the ring reports lost, writeBlock restores it and still writes at the cursor, not from the
// ring's start.
TEST_F(SoundOutputTest, ALostBufferIsRestoredAndTheBlockWrittenAtTheSameOffset) {
    buffer.ring.lost.store(true);
    std::vector<int16_t> block(BLOCK_BYTES / 2, 0x0707);
    output.writeBlock(block.data());
    EXPECT_FALSE(buffer.ring.lost.load());
    EXPECT_EQ(countInRing(LEAD, BLOCK_BYTES, 0x07), BLOCK_BYTES);
    EXPECT_EQ(output.writeCursor, LEAD + BLOCK_BYTES);
}

// The write is dropped, but the cursor still moves on one block to keep pace with the device.
TEST_F(SoundOutputTest, AFailedLockWritesNothingAndKeepsThePace) {
    fillRing(0xEE);
    // Someone else holds the only lock, so the block's lock is refused.
    SoundRegions held;
    ASSERT_EQ(buffer.ring.lock(0, 16, &held), SOUND_OK);
    std::vector<int16_t> block(BLOCK_BYTES / 2, 0x0707);
    output.writeBlock(block.data());
    EXPECT_EQ(countInRing(LEAD, BLOCK_BYTES, 0xEE), BLOCK_BYTES);
    EXPECT_EQ(output.writeCursor, LEAD + BLOCK_BYTES);
    EXPECT_EQ(buffer.ring.unlock(held), SOUND_OK) << "the other lock was left alone";
}

// With no buffer, start makes no thread, hasRoom is false, a write leaves the cursor and close
// leaves no device.
TEST_F(SoundOutputTest, WithoutABufferEveryOperationDoesNothing) {
    output.buffer = nullptr;
    static Synth synth;
    output.start(&synth);
    EXPECT_EQ(output.thread, nullptr);
    EXPECT_FALSE(output.hasRoom());
    std::vector<int16_t> block(BLOCK_BYTES / 2, 1);
    output.writeBlock(block.data());
    EXPECT_EQ(output.writeCursor, LEAD);
    output.stop();
    output.close();
    EXPECT_EQ(output.device, nullptr);
}

// The render thread writes exactly one block for each block the device
// takes: the synth's while it plays, silence while it does not.
TEST_F(SoundOutputTest, RenderThreadWritesOneBlockForEachBlockPlayed) {
    static Synth synth;
    // The lists stay empty, so even while playing every rendered block is zeros, as the checks
    // below expect.
    for (EventList& events : synth.eventLists) events.init(sizeof(NoteEvent));
    synth.init();
    const float blockSeconds = float(BLOCK_FRAMES) / float(SAMPLE_RATE);
    // The loop runs once silent and once playing; both must leave five zero blocks after the lead
    // and the fill beyond them.
    for (bool playing : {false, true}) {
        fillRing(0xEE);
        if (playing) synth.play();
        buffer.ring.setPosition(0);
        output.start(&synth);
        ASSERT_NE(output.thread, nullptr);
        const uint32_t played = 5;
        std::vector<uint8_t> heard(BLOCK_BYTES);
        float expectedTime = 0.0f;
        const uint32_t unlocksBefore = buffer.ring.unlocks.load();
        for (uint32_t i = 0; i < played; ++i) {
            // Each pull takes one block as the device would, moving the play position and making
            // room for one write.
            soundBufferPullForDevice(&buffer, heard.data(), BLOCK_BYTES);
            expectedTime += blockSeconds;
            // The thread fills the gap behind the new play position; the ring's
            // unlock count says when (the bytes are not the test's to watch).
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Waits for the (i + 1)th unlock, with a ten-second limit so a stalled thread fails
            // the checks instead of hanging.
            while (buffer.ring.unlocks.load(std::memory_order_acquire) - unlocksBefore < i + 1 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A pause, so that any extra block written after the fifth would show before the thread
        // stops.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        synth.stop();
        output.stop();
        EXPECT_EQ(output.thread, nullptr);
        EXPECT_EQ(output.writeCursor, LEAD + played * BLOCK_BYTES) << "playing " << playing;
        EXPECT_EQ(countInRing(LEAD, played * BLOCK_BYTES, 0), played * BLOCK_BYTES);
        EXPECT_EQ(countInRing(LEAD + played * BLOCK_BYTES, BLOCK_BYTES, 0xEE), BLOCK_BYTES);
        if (playing) {
            // Both sides add the same block length five times, so the song clock must match bit
            // for bit.
            EXPECT_EQ(synth.songTime, expectedTime);
        }
        EXPECT_EQ(std::vector<uint8_t>(BLOCK_BYTES, 0xEE), heard) << "the device heard the old contents";
    }
}
