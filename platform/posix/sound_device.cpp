// The sound device through SDL2. The device is opened in the one format the
// player streams (44,100 Hz, 2 channels, 16-bit) and pulls from the buffer
// attached to it; SDL converts for the hardware where it must. Opening it
// paused keeps it from running ahead before the buffer plays.
#include <SDL2/SDL.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <new>

#include "platform/posix/sdl_setup.h"
#include "platform/posix/sound_buffer.h"
#include "platform/sound_device.h"
#include "platform/window.h"

static const int DEVICE_RATE = 44100;
static const int DEVICE_CHANNELS = 2;
static const int DEVICE_BITS = 16;
static const int DEVICE_FRAME_BYTES = DEVICE_CHANNELS * DEVICE_BITS / 8;
// 4,096 frames a pull (93 ms, eight blocks): the writer wakes to render eight
// blocks in a row instead of one, and the device's thread wakes a tenth as
// often. Against the half second of lead the buffer keeps, 93 ms is small.
static const int DEVICE_PULL_FRAMES = 4096;
static const uint32_t SMALLEST_BUFFER_BYTES = 4;
static const uint32_t LARGEST_BUFFER_BYTES = 0x0FFFFFFF;

// The writer sleeps on the ring's pull count (a futex: no lock for the
// device's thread to wait on, and a wake-up that is never lost, since the
// sleep begins only while the count still has the value the writer saw).
static uint32_t* futexWord(std::atomic<uint32_t>& counter) { return reinterpret_cast<uint32_t*>(&counter); }
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the pull count is one futex word");

static void wakeWriter(SoundBuffer* buffer) {
    syscall(SYS_futex, futexWord(buffer->ring.pulls), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void soundBufferPullForDevice(SoundBuffer* buffer, uint8_t* out, uint32_t count) {
    buffer->ring.pull(out, count);
    wakeWriter(buffer);
}

void soundBufferWaitForPlay(SoundBuffer* buffer, uint32_t microseconds) {
    if (!buffer) return;
    uint32_t pulls = buffer->ring.pulls.load(std::memory_order_acquire);
    if (pulls == buffer->pullsSeen) {
        timespec timeout = {time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000L};
        // Woken, timed out or interrupted: each is simply the end of the wait.
        syscall(SYS_futex, futexWord(buffer->ring.pulls), FUTEX_WAIT_PRIVATE, pulls, &timeout, nullptr, 0);
        pulls = buffer->ring.pulls.load(std::memory_order_acquire);
    }
    buffer->pullsSeen = pulls;
}

static void SDLCALL pullFromBuffer(void* userdata, Uint8* stream, int length) {
    auto* device = static_cast<SoundDevice*>(userdata);
    SoundBuffer* buffer = device->buffer.load(std::memory_order_acquire);
    if (buffer)
        soundBufferPullForDevice(buffer, stream, uint32_t(length));
    else
        std::memset(stream, 0, size_t(length));
}

WindowHandle foregroundWindow() { return nullptr; }

SoundResult soundDeviceCreate(SoundDevice** result) {
    *result = nullptr;
    if (!startSdlSubsystem(SDL_INIT_AUDIO)) return SOUND_FAILED;
    auto* device = new (std::nothrow) SoundDevice();
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return SOUND_FAILED;
    }
    device->buffer.store(nullptr, std::memory_order_relaxed);
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = DEVICE_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = DEVICE_CHANNELS;
    wanted.samples = DEVICE_PULL_FRAMES;
    wanted.callback = pullFromBuffer;
    wanted.userdata = device;
    SDL_AudioSpec obtained;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        delete device;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return SOUND_FAILED;
    }
    device->audioDeviceId = id;
    device->bytesPerPull = obtained.size != 0 ? obtained.size : DEVICE_PULL_FRAMES * DEVICE_FRAME_BYTES;
    *result = device;
    return SOUND_OK;
}

SoundResult soundDeviceSetCooperativeLevel(SoundDevice* device, WindowHandle, uint32_t) {
    // Sharing the device needs no window here; every level is granted.
    return device ? SOUND_OK : SOUND_INVALID_CALL;
}

static bool isDeviceFormat(const SoundFormat& format) {
    return format.formatTag == SOUND_FORMAT_PCM && format.channels == DEVICE_CHANNELS &&
           format.samplesPerSecond == uint32_t(DEVICE_RATE) && format.bitsPerSample == DEVICE_BITS &&
           format.blockAlign == DEVICE_FRAME_BYTES &&
           format.averageBytesPerSecond == uint32_t(DEVICE_RATE * DEVICE_FRAME_BYTES) && format.extraBytes == 0;
}

SoundResult soundDeviceCreateBuffer(SoundDevice* device, const SoundBufferDescription* description,
                                    SoundBuffer** result) {
    if (!result) return SOUND_INVALID_CALL;
    *result = nullptr;
    if (!device || !description || description->structSize != sizeof(SoundBufferDescription) ||
        !description->format)
        return SOUND_INVALID_CALL;
    uint32_t bytes = description->bufferBytes;
    if (bytes < SMALLEST_BUFFER_BYTES || bytes > LARGEST_BUFFER_BYTES || bytes % DEVICE_FRAME_BYTES != 0)
        return SOUND_INVALID_CALL;
    // The device mixes nothing: one buffer, in the device's own format.
    if (!isDeviceFormat(*description->format)) return SOUND_INVALID_CALL;
    if (device->buffer.load(std::memory_order_acquire)) return SOUND_FAILED;

    auto* buffer = new (std::nothrow) SoundBuffer();
    if (!buffer) return SOUND_FAILED;
    if (!buffer->ring.create(bytes)) {
        delete buffer;
        return SOUND_FAILED;
    }
    buffer->device = device;
    buffer->pullsSeen = 0;
    SDL_LockAudioDevice(device->audioDeviceId);
    device->buffer.store(buffer, std::memory_order_release);
    SDL_UnlockAudioDevice(device->audioDeviceId);
    *result = buffer;
    return SOUND_OK;
}

void soundDeviceRelease(SoundDevice* device) {
    if (!device) return;
    SDL_CloseAudioDevice(device->audioDeviceId);
    SoundBuffer* buffer = device->buffer.load(std::memory_order_acquire);
    if (buffer) buffer->device = nullptr;
    delete device;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SoundResult soundBufferSetCurrentPosition(SoundBuffer* buffer, uint32_t offset) {
    if (!buffer) return SOUND_INVALID_CALL;
    return buffer->ring.setPosition(offset - offset % DEVICE_FRAME_BYTES);
}

SoundResult soundBufferPlay(SoundBuffer* buffer, uint32_t flags) {
    // Only looping playback is offered.
    if (!buffer || !(flags & SOUND_PLAY_LOOPING)) return SOUND_INVALID_CALL;
    buffer->ring.looping.store(true, std::memory_order_release);
    if (buffer->device) SDL_PauseAudioDevice(buffer->device->audioDeviceId, 0);
    return SOUND_OK;
}

SoundResult soundBufferGetCurrentPosition(SoundBuffer* buffer, uint32_t* play, uint32_t* write) {
    if (!buffer || buffer->ring.size == 0) return SOUND_INVALID_CALL;
    uint32_t position = buffer->ring.playPosition.load(std::memory_order_acquire);
    if (play) *play = position;
    // The device may be copying the next pull already.
    uint32_t ahead = buffer->device ? buffer->device->bytesPerPull : 0;
    if (write) *write = uint32_t((uint64_t(position) + ahead) % buffer->ring.size);
    return SOUND_OK;
}

SoundResult soundBufferLock(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, SoundRegions* regions,
                            uint32_t flags) {
    if (!buffer || !regions || flags != 0) return SOUND_INVALID_CALL;
    return buffer->ring.lock(offset, bytes, regions);
}

SoundResult soundBufferRestore(SoundBuffer* buffer) {
    if (!buffer) return SOUND_INVALID_CALL;
    return buffer->ring.restore();
}

SoundResult soundBufferUnlock(SoundBuffer* buffer, const SoundRegions* regions) {
    if (!buffer || !regions) return SOUND_INVALID_CALL;
    return buffer->ring.unlock(*regions);
}

SoundResult soundBufferStop(SoundBuffer* buffer) {
    if (!buffer) return SOUND_INVALID_CALL;
    // Pausing waits for a pull in progress, so the position is still after it.
    if (buffer->device) SDL_PauseAudioDevice(buffer->device->audioDeviceId, 1);
    buffer->ring.looping.store(false, std::memory_order_release);
    // A writer waiting for room wakes now rather than at its time limit. The
    // count moves too, so that a wait about to begin ends at once as well.
    buffer->ring.pulls.fetch_add(1, std::memory_order_release);
    wakeWriter(buffer);
    return SOUND_OK;
}

void soundBufferRelease(SoundBuffer* buffer) {
    if (!buffer) return;
    SoundDevice* device = buffer->device;
    if (device) {
        SDL_LockAudioDevice(device->audioDeviceId);
        device->buffer.store(nullptr, std::memory_order_release);
        SDL_UnlockAudioDevice(device->audioDeviceId);
    }
    buffer->ring.release();
    delete buffer;
}
