// The POSIX backend's sound records: an SDL audio device that pulls from one
// looping ring. A buffer whose device is null plays nowhere; its play
// position moves only when set, which is what the tests use.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sound_ring.h"

struct SoundDevice {
    uint32_t audioDeviceId;  // SDL's id of the opened device
    uint32_t bytesPerPull;   // how much the device takes at a time
    std::atomic<SoundBuffer*> buffer;
};

struct SoundBuffer {
    SoundRing ring;
    SoundDevice* device;
    uint32_t pullsSeen;  // writer only: the ring's pull count when its last wait ended
};

// What the device does for each piece of sound it plays: pulls it from the
// ring and wakes a writer waiting for room.
void soundBufferPullForDevice(SoundBuffer* buffer, uint8_t* out, uint32_t count);
