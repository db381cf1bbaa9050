#include "audio/sound_output.h"

#include "platform/window.h"
#include "support/memory.h"
#include "synth/constants.h"
#include "synth/synth.h"

static const uint16_t OUTPUT_CHANNELS = 2;
static const uint16_t OUTPUT_BITS = 16;
static const uint16_t OUTPUT_FRAME_BYTES = OUTPUT_CHANNELS * OUTPUT_BITS / 8;
static const uint32_t OUTPUT_BUFFER_FLAGS =
    SOUND_BUFFER_ACCURATE_POSITION | SOUND_BUFFER_GLOBAL_FOCUS | SOUND_BUFFER_POSITION_NOTIFY;

static_assert(OUTPUT_BUFFER_BYTES == SAMPLE_RATE * OUTPUT_FRAME_BYTES, "the buffer holds one second");
static_assert(BLOCK_BYTES == BLOCK_FRAMES * OUTPUT_FRAME_BYTES, "a block is one rendered block");

bool SoundOutput::open() {
    device = nullptr;
    buffer = nullptr;
    writeCursor = 0;
    bufferBytes = 0;
    synth = nullptr;
    stopRequested.store(false, std::memory_order_relaxed);
    thread = nullptr;

    if (soundDeviceCreate(&device) != SOUND_OK) return false;
    // A refused level leaves the device in the record; close() releases it.
    if (soundDeviceSetCooperativeLevel(device, foregroundWindow(), SOUND_COOPERATIVE_NORMAL) != SOUND_OK)
        return false;
    bufferBytes = OUTPUT_BUFFER_BYTES;

    SoundFormat format = {};
    format.formatTag = SOUND_FORMAT_PCM;
    format.channels = OUTPUT_CHANNELS;
    format.samplesPerSecond = SAMPLE_RATE;
    format.averageBytesPerSecond = SAMPLE_RATE * OUTPUT_FRAME_BYTES;
    format.blockAlign = OUTPUT_FRAME_BYTES;
    format.bitsPerSample = OUTPUT_BITS;
    format.extraBytes = 0;
    SoundBufferDescription description = {};
    description.structSize = sizeof(SoundBufferDescription);
    description.flags = OUTPUT_BUFFER_FLAGS;
    description.bufferBytes = bufferBytes;
    description.format = &format;
    return soundDeviceCreateBuffer(device, &description, &buffer) == SOUND_OK;
}

void SoundOutput::start(Synth* renderingSynth) {
    if (!buffer) return;
    synth = renderingSynth;
    stopRequested.store(false, std::memory_order_relaxed);
    // The first block lands half a buffer ahead and is heard half a second in.
    writeCursor = bufferBytes / 2;
    // Creating the thread publishes every field above to it.
    thread = threadCreate(renderThreadMain, this);
    threadSetTimeCritical(thread);
    soundBufferSetCurrentPosition(buffer, 0);
    soundBufferPlay(buffer, SOUND_PLAY_LOOPING);
}

void SoundOutput::stop() {
    if (!buffer) return;
    // The request comes first, so that the thread woken by the halt sees it.
    stopRequested.store(true, std::memory_order_release);
    soundBufferStop(buffer);
    if (thread) {
        threadWait(thread);
        threadClose(thread);
        thread = nullptr;
    }
}

void SoundOutput::close() {
    if (buffer) {
        soundBufferRelease(buffer);
        buffer = nullptr;
    }
    if (device) {
        soundDeviceRelease(device);
        device = nullptr;
    }
}

bool SoundOutput::hasRoom() {
    if (!buffer) return false;
    uint32_t play = 0;
    // A position that cannot be read gives no room: the thread sleeps and asks again.
    if (soundBufferGetCurrentPosition(buffer, &play, nullptr) != SOUND_OK) return false;
    int32_t ahead = int32_t(writeCursor - play);
    if (ahead < 0) ahead += int32_t(bufferBytes);
    int32_t lead = int32_t(bufferBytes / 2);
    // Beyond half a buffer plus a block the play position has overtaken the
    // write position: write until the lead is back.
    return ahead < lead || ahead > lead + int32_t(BLOCK_BYTES);
}

void SoundOutput::writeBlock(const int16_t* pcm) {
    if (!buffer) return;
    SoundRegions regions;
    SoundResult locked = soundBufferLock(buffer, writeCursor, BLOCK_BYTES, &regions, 0);
    if (locked == SOUND_BUFFER_LOST) {
        soundBufferRestore(buffer);
        locked = soundBufferLock(buffer, writeCursor, BLOCK_BYTES, &regions, 0);
    }
    // A block that cannot be locked is dropped; the pace is kept all the same.
    if (locked == SOUND_OK) {
        const auto* source = reinterpret_cast<const uint8_t*>(pcm);
        copyMemory(regions.first, source, regions.firstBytes);
        if (regions.second) copyMemory(regions.second, source + regions.firstBytes, regions.secondBytes);
        soundBufferUnlock(buffer, &regions);
    }
    writeCursor = (writeCursor + BLOCK_BYTES) % bufferBytes;
}

uint32_t renderThreadMain(void* param) {
    auto* output = static_cast<SoundOutput*>(param);
    alignas(16) int16_t silence[BLOCK_BYTES / sizeof(int16_t)];
    zeroMemory(silence, BLOCK_BYTES);
    while (!output->stopRequested.load(std::memory_order_acquire)) {
        if (output->hasRoom()) {
            int16_t* pcm = nullptr;
            output->synth->renderBlock(&pcm);
            output->writeBlock(pcm ? pcm : silence);
        } else {
            soundBufferWaitForPlay(output->buffer, WRITER_WAIT_LIMIT_MICROSECONDS);
        }
    }
    return 0;
}
