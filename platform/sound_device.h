// The sound device and its looping buffer, shaped after the services the
// sound output needs: a device, one looping buffer of PCM, its play position
// and write access to regions of it. Each backend (platform/<name>/) defines
// the two records; callers only ever hold pointers to them.
#pragma once
#include <cstdint>

struct SoundDevice;
struct SoundBuffer;
typedef void* WindowHandle;

enum SoundResult : int32_t {
    SOUND_OK = 0,
    SOUND_FAILED,        // the device or the memory could not be had
    SOUND_INVALID_CALL,  // a value or a call the buffer does not accept
    SOUND_BUFFER_LOST,   // the buffer's memory was taken away; restore it
};

const uint32_t SOUND_COOPERATIVE_NORMAL = 1;

// Buffer capabilities. The values are those the native sound service uses, so
// a backend for it can pass them straight through.
const uint32_t SOUND_BUFFER_POSITION_NOTIFY = 0x100;
const uint32_t SOUND_BUFFER_GLOBAL_FOCUS = 0x8000;
const uint32_t SOUND_BUFFER_ACCURATE_POSITION = 0x10000;

const uint32_t SOUND_PLAY_LOOPING = 1;
const uint16_t SOUND_FORMAT_PCM = 1;

struct SoundFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t averageBytesPerSecond;
    uint16_t blockAlign;  // bytes per frame
    uint16_t bitsPerSample;
    uint16_t extraBytes;  // bytes of format data after this record; 0 for PCM
};

struct SoundBufferDescription {
    uint32_t structSize;  // sizeof(SoundBufferDescription)
    uint32_t flags;       // SOUND_BUFFER_* capabilities
    uint32_t bufferBytes;
    uint32_t reserved;
    const SoundFormat* format;
    uint8_t algorithm3d[16];  // all zero: no 3D processing
};

// What a lock hands out: a first region and, when the span wraps past the
// buffer's end, a second region at its start (else second is null).
struct SoundRegions {
    void* first;
    uint32_t firstBytes;
    void* second;
    uint32_t secondBytes;
};

// The default output device, or SOUND_FAILED when there is none.
SoundResult soundDeviceCreate(SoundDevice** device);
SoundResult soundDeviceSetCooperativeLevel(SoundDevice* device, WindowHandle window, uint32_t level);
SoundResult soundDeviceCreateBuffer(SoundDevice* device, const SoundBufferDescription* description,
                                    SoundBuffer** buffer);
void soundDeviceRelease(SoundDevice* device);

SoundResult soundBufferSetCurrentPosition(SoundBuffer* buffer, uint32_t offset);
// Flags must hold SOUND_PLAY_LOOPING: the buffer plays endlessly, wrapping
// from its last byte to its first.
SoundResult soundBufferPlay(SoundBuffer* buffer, uint32_t flags);
// The byte offsets of the play position and of the first byte that is safe to
// write; either pointer may be null.
SoundResult soundBufferGetCurrentPosition(SoundBuffer* buffer, uint32_t* play, uint32_t* write);
SoundResult soundBufferLock(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, SoundRegions* regions,
                            uint32_t flags);
SoundResult soundBufferRestore(SoundBuffer* buffer);
SoundResult soundBufferUnlock(SoundBuffer* buffer, const SoundRegions* regions);
SoundResult soundBufferStop(SoundBuffer* buffer);
// The writer's pause when the buffer has no room: returns as soon as the
// device has taken sound from the buffer since the last pause ended (which
// may have freed room) or playback was halted, and otherwise after at most
// the given time.
void soundBufferWaitForPlay(SoundBuffer* buffer, uint32_t microseconds);
void soundBufferRelease(SoundBuffer* buffer);
