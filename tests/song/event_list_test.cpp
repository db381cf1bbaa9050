/*
 * Exercises EventList, a buffer of elements whose size init sets. reserve grows capacity and keeps
 * the elements, resize moves the count, and release frees the storage and zeroes the fields. The
 * tests pin down 16-byte alignment, zero fill of newly added storage, reuse of storage on shrink
 * and on reserve(0), and a refused growth leaving the list untouched.
 */
#include <gtest/gtest.h>

#include "song/event_list.h"
#include "song/note_event.h"

TEST(EventList, ReserveKeepsElementsAndZeroFillsTheRest) {
    EventList list;
    list.init(sizeof(NoteEvent));
    ASSERT_TRUE(list.resize(3));
    for (uint32_t i = 0; i < 3; ++i) list.at<NoteEvent>(i)->note = uint8_t(10 + i);
    ASSERT_TRUE(list.reserve(10));
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list.capacity, 10u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list.data) % 16, 0u);
    EXPECT_EQ(list.at<NoteEvent>(2)->note, 12);
    ASSERT_TRUE(list.resize(10));
    EXPECT_EQ(list.at<NoteEvent>(9)->note, 0);
    EXPECT_EQ(list.at<NoteEvent>(9)->time, 0.0f);
    list.release();
}

TEST(EventList, ReserveZeroOnlyClears) {
    EventList list;
    list.init(1);
    ASSERT_TRUE(list.resize(5));
    void* storage = list.data;
    // reserve(0) only sets the count to 0; capacity 5 and the same pointer remain.
    ASSERT_TRUE(list.reserve(0));
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, 5u);
    EXPECT_EQ(list.data, storage);
    list.release();
}

TEST(EventList, ShrinkingKeepsStorageAndGrowingBackShowsOldElements) {
    EventList list;
    list.init(1);
    ASSERT_TRUE(list.resize(4));
    *list.at<uint8_t>(3) = 77;
    ASSERT_TRUE(list.resize(1));
    EXPECT_EQ(list.capacity, 4u);
    // Growing back within capacity does not zero: the 77 written before the shrink reappears,
    // unlike the fresh slots checked above.
    ASSERT_TRUE(list.resize(4));
    EXPECT_EQ(*list.at<uint8_t>(3), 77);
    list.release();
    EXPECT_EQ(list.data, nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, 0u);
    list.release();  // without storage: still fine
}

TEST(EventList, ARefusedGrowthKeepsTheList) {
    EventList list;
    list.init(8);
    ASSERT_TRUE(list.resize(2));
    // 0xFFFFFFFF elements of 8 bytes would need about 32 GiB.
    EXPECT_FALSE(list.reserve(0xFFFFFFFFu));  // 32 GiB: more than a 32-bit block
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.capacity, 2u);
    EXPECT_NE(list.data, nullptr);
    list.release();
}
