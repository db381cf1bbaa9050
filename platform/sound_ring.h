// The memory of a looping sound buffer whose device pulls the samples: the
// writer locks regions ahead of the play position, the device copies from the
// play position on and moves it forward, wrapping from the last byte to the
// first, as a sound card plays a looping buffer.
// One writer thread (lock, unlock, restore) and one device thread (pull).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sound_device.h"

struct SoundRing {
    uint8_t* bytes;
    uint32_t size;
    std::atomic<uint32_t> playPosition;
    std::atomic<bool> looping;
    // The memory was taken away: locks fail until restore() gives it back.
    std::atomic<bool> lost;
    // Unlocks so far. Each unlock stores it with release and every pull loads
    // it with acquire before copying, so the device never reads bytes whose
    // writing has not been published to it, on any processor.
    std::atomic<uint32_t> unlocks;
    // Pulls that moved the play position so far, and halts of playback: each
    // frees room or ends the writing, and a writer waiting for room sleeps
    // until this changes.
    std::atomic<uint32_t> pulls;
    // One lock at a time; where it began.
    bool locked;
    uint32_t lockOffset;

    // Zero-filled memory, so whatever plays before the first write is silence.
    bool create(uint32_t sizeInBytes);
    void release();

    SoundResult setPosition(uint32_t offset);
    SoundResult lock(uint32_t offset, uint32_t count, SoundRegions* regions);
    SoundResult unlock(const SoundRegions& regions);
    SoundResult restore();

    // Device side: fills out with count bytes from the play position on,
    // moves the position past them and counts the pull. Silence, and the
    // position stays, while not looping or lost.
    void pull(uint8_t* out, uint32_t count);
};
