// Streams the synth's blocks to the sound device: one looping buffer of one
// second, kept half a second ahead of the play position by a render thread
// that writes a block whenever there is room and otherwise waits until the
// device takes its next piece of sound.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sound_device.h"
#include "platform/thread.h"

struct Synth;

// One second of 44,100 frames of 2 × 16-bit samples.
const uint32_t OUTPUT_BUFFER_BYTES = 176400;
// One block: 512 frames × 2 channels × 2 bytes.
const uint32_t BLOCK_BYTES = 2048;
// The longest a writer waits for the device to take sound: a quarter second,
// a few of the device's pulls. The device wakes the writer on every pull and
// playback's halt wakes it too; the limit is only for a device that stops
// pulling, and still leaves a quarter second of the lead.
const uint32_t WRITER_WAIT_LIMIT_MICROSECONDS = 250000;

struct SoundOutput {
    SoundDevice* device;
    SoundBuffer* buffer;  // null: every operation but open and close does nothing
    uint32_t writeCursor;  // where the next block goes, 0 to bufferBytes - 1
    uint32_t bufferBytes;
    Synth* synth;
    std::atomic<bool> stopRequested;
    Thread* thread;  // null when no render thread runs

    // Device, cooperative level and looping buffer; true only if all succeeded.
    bool open();
    // Attaches the synth, starts the render thread and the looping playback.
    void start(Synth* renderingSynth);
    // Ends the render thread and halts playback (which wakes the thread), then
    // waits for the thread.
    void stop();
    // Releases the buffer, then the device.
    void close();

    // Render thread only: whether the write position is less than half a
    // buffer ahead of the play position, or has been overtaken by it.
    bool hasRoom();
    // Render thread only: copies BLOCK_BYTES of pcm in at writeCursor.
    void writeBlock(const int16_t* pcm);
};

// The render thread: param is the SoundOutput. Returns 0.
uint32_t renderThreadMain(void* param);
