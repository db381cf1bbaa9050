/*
 * The byte ring behind a sound buffer: the writer fills it through lock and unlock while the
 * device's thread copies it out in pull, wrapping from the last byte to the first. create resets
 * every flag and counter and must come first; release frees the bytes. playPosition, looping,
 * lost, unlocks and pulls are shared with the device's thread through atomics, while locked and
 * lockOffset belong to the writer alone. Each pull that copies moves the play position and the
 * pull count the writer waits on.
 */
#include "platform/sound_ring.h"

#include <cstdlib>
#include <cstring>

bool SoundRing::create(uint32_t sizeInBytes) {
    bytes = nullptr;
    size = 0;
    playPosition.store(0, std::memory_order_relaxed);
    looping.store(false, std::memory_order_relaxed);
    lost.store(false, std::memory_order_relaxed);
    unlocks.store(0, std::memory_order_relaxed);
    pulls.store(0, std::memory_order_relaxed);
    locked = false;
    lockOffset = 0;
    // A zero size fails and leaves bytes null and size 0, so setPosition and lock then refuse
    // every offset and pull plays silence.
    if (sizeInBytes == 0) return false;
    bytes = static_cast<uint8_t*>(std::calloc(sizeInBytes, 1));
    if (!bytes) return false;
    size = sizeInBytes;
    return true;
}

void SoundRing::release() {
    std::free(bytes);
    bytes = nullptr;
    size = 0;
}

SoundResult SoundRing::setPosition(uint32_t offset) {
    if (offset >= size) return SOUND_INVALID_CALL;
    playPosition.store(offset, std::memory_order_release);
    return SOUND_OK;
}

SoundResult SoundRing::lock(uint32_t offset, uint32_t count, SoundRegions* regions) {
    *regions = {nullptr, 0, nullptr, 0};
    // One lock at a time; count may equal the whole ring but not exceed it.
    if (offset >= size || count == 0 || count > size || locked) return SOUND_INVALID_CALL;
    if (lost.load(std::memory_order_acquire)) return SOUND_BUFFER_LOST;
    uint32_t untilEnd = size - offset;
    regions->first = bytes + offset;
    // With size 100, offset 90 and count 30: first gets the 10 bytes from 90, and second gets the
    // 20 bytes from the start.
    regions->firstBytes = count < untilEnd ? count : untilEnd;
    if (count > untilEnd) {
        regions->second = bytes;
        regions->secondBytes = count - untilEnd;
    }
    locked = true;
    lockOffset = offset;
    return SOUND_OK;
}

SoundResult SoundRing::unlock(const SoundRegions& regions) {
    // Only the first region's start is checked against the locked offset.
    if (!locked || regions.first != bytes + lockOffset) return SOUND_INVALID_CALL;
    locked = false;
    unlocks.fetch_add(1, std::memory_order_release);
    return SOUND_OK;
}

SoundResult SoundRing::restore() {
    if (!bytes) return SOUND_FAILED;
    if (lost.load(std::memory_order_acquire)) {
        // Memory that comes back holds nothing worth playing.
        std::memset(bytes, 0, size);
        locked = false;
        lost.store(false, std::memory_order_release);
    }
    return SOUND_OK;
}

void SoundRing::pull(uint8_t* out, uint32_t count) {
    if (!looping.load(std::memory_order_acquire) || lost.load(std::memory_order_acquire) || size == 0) {
        std::memset(out, 0, count);
        return;
    }
    // Everything written before the last unlock is visible from here on.
    unlocks.load(std::memory_order_acquire);
    uint32_t position = playPosition.load(std::memory_order_acquire);
    while (count > 0) {
        uint32_t untilEnd = size - position;
        uint32_t chunk = count < untilEnd ? count : untilEnd;
        std::memcpy(out, bytes + position, chunk);
        out += chunk;
        count -= chunk;
        position += chunk;
        // Wraps the copy, so with size 100, position 96 and count 8, four bytes come from the end
        // and four from the start, leaving position at 4.
        if (position == size) position = 0;
    }
    playPosition.store(position, std::memory_order_release);
    pulls.fetch_add(1, std::memory_order_release);
}
