// The sound device on Windows: DirectSound 8. The default output device and
// its secondary buffers are the records themselves; each call passes straight
// through, and the results are folded into the few that the caller tells apart.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "platform/sound_device.h"

// The device handle is the DirectSound object itself, so the cast only turns it back; there is no
// wrapper record to free.
static IDirectSound8* directSound(SoundDevice* device) { return reinterpret_cast<IDirectSound8*>(device); }

static IDirectSoundBuffer* directBuffer(SoundBuffer* buffer) {
    return reinterpret_cast<IDirectSoundBuffer*>(buffer);
}

// Folds every result into four: any success code is OK, a lost buffer and the two kinds of bad
// call are kept apart, and every other failure is SOUND_FAILED.
static SoundResult soundResult(HRESULT result) {
    if (SUCCEEDED(result)) return SOUND_OK;
    if (result == DSERR_BUFFERLOST) return SOUND_BUFFER_LOST;
    if (result == DSERR_INVALIDCALL || result == DSERR_INVALIDPARAM) return SOUND_INVALID_CALL;
    return SOUND_FAILED;
}

// These checks keep the caller's constants equal to DirectSound's, so the flags, levels and tags
// below pass through unconverted; if one differs, the build stops here.
static_assert(SOUND_BUFFER_POSITION_NOTIFY == DSBCAPS_CTRLPOSITIONNOTIFY, "capability values pass through");
static_assert(SOUND_BUFFER_GLOBAL_FOCUS == DSBCAPS_GLOBALFOCUS, "capability values pass through");
static_assert(SOUND_BUFFER_ACCURATE_POSITION == DSBCAPS_GETCURRENTPOSITION2, "capability values pass through");
static_assert(SOUND_PLAY_LOOPING == DSBPLAY_LOOPING, "play flags pass through");
static_assert(SOUND_COOPERATIVE_NORMAL == DSSCL_NORMAL, "cooperative levels pass through");
static_assert(SOUND_FORMAT_PCM == WAVE_FORMAT_PCM, "format tags pass through");

SoundResult soundDeviceCreate(SoundDevice** device) {
    IDirectSound8* created = nullptr;
    // On failure the caller's pointer is set to null rather than left holding what it had before.
    HRESULT result = DirectSoundCreate8(nullptr, &created, nullptr);
    *device = SUCCEEDED(result) ? reinterpret_cast<SoundDevice*>(created) : nullptr;
    return soundResult(result);
}

SoundResult soundDeviceSetCooperativeLevel(SoundDevice* device, WindowHandle window, uint32_t level) {
    return soundResult(directSound(device)->SetCooperativeLevel(static_cast<HWND>(window), level));
}

SoundResult soundDeviceCreateBuffer(SoundDevice* device, const SoundBufferDescription* description,
                                    SoundBuffer** buffer) {
    // The records carry the same values; the system's own structures have
    // their own layout (the format is packed), so the fields are copied.
    const SoundFormat& format = *description->format;
    WAVEFORMATEX waveFormat = {};
    waveFormat.wFormatTag = format.formatTag;
    waveFormat.nChannels = format.channels;
    waveFormat.nSamplesPerSec = format.samplesPerSecond;
    waveFormat.nAvgBytesPerSec = format.averageBytesPerSecond;
    waveFormat.nBlockAlign = format.blockAlign;
    waveFormat.wBitsPerSample = format.bitsPerSample;
    waveFormat.cbSize = format.extraBytes;
    DSBUFFERDESC bufferDescription = {};
    bufferDescription.dwSize = sizeof(DSBUFFERDESC);
    bufferDescription.dwFlags = description->flags;
    bufferDescription.dwBufferBytes = description->bufferBytes;
    bufferDescription.dwReserved = description->reserved;
    bufferDescription.lpwfxFormat = &waveFormat;
    IDirectSoundBuffer* created = nullptr;
    HRESULT result = directSound(device)->CreateSoundBuffer(&bufferDescription, &created, nullptr);
    *buffer = SUCCEEDED(result) ? reinterpret_cast<SoundBuffer*>(created) : nullptr;
    return soundResult(result);
}

void soundDeviceRelease(SoundDevice* device) { directSound(device)->Release(); }

SoundResult soundBufferSetCurrentPosition(SoundBuffer* buffer, uint32_t offset) {
    return soundResult(directBuffer(buffer)->SetCurrentPosition(offset));
}

SoundResult soundBufferPlay(SoundBuffer* buffer, uint32_t flags) {
    // Play's first two arguments, the reserved value and the priority, are both zero; only the
    // flags, such as looping, come from the caller.
    return soundResult(directBuffer(buffer)->Play(0, 0, flags));
}

SoundResult soundBufferGetCurrentPosition(SoundBuffer* buffer, uint32_t* play, uint32_t* write) {
    DWORD playPosition = 0, writePosition = 0;
    // A position the caller did not ask for is passed as null so DirectSound skips it; an
    // asked-for position reads 0 if the call wrote nothing.
    HRESULT result = directBuffer(buffer)->GetCurrentPosition(play ? &playPosition : nullptr,
                                                              write ? &writePosition : nullptr);
    if (play) *play = playPosition;
    if (write) *write = writePosition;
    return soundResult(result);
}

SoundResult soundBufferLock(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, SoundRegions* regions,
                            uint32_t flags) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // A range that runs past the end of the buffer comes back as two regions, the second starting
    // at the buffer's first byte; otherwise the second is null with zero bytes.
    HRESULT result =
        directBuffer(buffer)->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, flags);
    // The regions are filled even when Lock fails, with null and zero wherever nothing came back;
    // unlock needs the same four values to be passed back.
    regions->first = first;
    regions->firstBytes = firstBytes;
    regions->second = second;
    regions->secondBytes = secondBytes;
    return soundResult(result);
}

SoundResult soundBufferRestore(SoundBuffer* buffer) { return soundResult(directBuffer(buffer)->Restore()); }

SoundResult soundBufferUnlock(SoundBuffer* buffer, const SoundRegions* regions) {
    return soundResult(directBuffer(buffer)->Unlock(regions->first, regions->firstBytes, regions->second,
                                                    regions->secondBytes));
}

// Stop leaves the play position where it is, so a later play goes on from there unless the
// position is set first.
SoundResult soundBufferStop(SoundBuffer* buffer) { return soundResult(directBuffer(buffer)->Stop()); }

// The buffer says nothing when it plays on: the writer polls, one system
// timer tick at a time.
void soundBufferWaitForPlay(SoundBuffer*, uint32_t) { Sleep(1); }

// Drops the buffer's reference; the handle must not be used after this call.
void soundBufferRelease(SoundBuffer* buffer) { directBuffer(buffer)->Release(); }
