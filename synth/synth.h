// The synthesizer's one context: event lists, instrument slots, shared
// tables, song clock, master volume, playing flag and the block buffers.
#pragma once
#include <atomic>
#include <cstdint>

#include "song/event_list.h"
#include "synth/constants.h"
#include "synth/stereo_buffer.h"
#include "support/random.h"
#include "synth/synth_tables.h"
#include "voice/voice_batch.h"

struct Instrument;
struct SynthWorkers;

// Sees each instrument's finished block before it enters the mix (the render
// tool writes stems from it); null in the player.
typedef void (*InstrumentTap)(void* context, uint32_t slot, StereoBuffer block);

struct Synth {
    EventList eventLists[MAX_INSTRUMENTS];
    uint32_t instrumentCount;
    uint32_t bpm;
    SynthTables tables;
    // This synth's own generator: the noise table, then every chorus's phases.
    Random random;
    Instrument* instruments[MAX_INSTRUMENTS];
    float masterVolume;
    float songTime;
    std::atomic<bool> playing;
    alignas(16) float mixBuffer[2 * BLOCK_FRAMES];
    // Each slot renders into its own block, so slots can render at once.
    alignas(16) float slotBuffers[MAX_INSTRUMENTS][2 * BLOCK_FRAMES];
    alignas(16) int16_t pcmBlock[2 * BLOCK_FRAMES];
    InstrumentTap instrumentTap;
    void* instrumentTapContext;
    SynthWorkers* workers;  // null: the calling thread renders alone
    uint32_t renderSlots[MAX_INSTRUMENTS];
    // The calling thread's filter scratch (each worker has its own).
    VoiceBatch renderBatch;

    // Starts the generator afresh and builds the tables, empties the slots;
    // not playing, master volume 0.1, one render thread.
    void init();
    // Renders each block's instruments on `count` threads (the caller's and
    // count - 1 workers); 1 stops the workers. The output is the same for
    // every count. Not while a block renders.
    void setRenderThreads(uint32_t count);

    // Loads a song image; the embedded one when called without arguments.
    void loadSong();
    void loadSong(const uint8_t* image, uint32_t bytes);
    void clearInstruments();

    void play();
    void stop();
    // While playing: renders one block, points out at pcmBlock and advances
    // the clock. While not playing: returns at once, out stays null.
    void renderBlock(int16_t** out);

    StereoBuffer mix() { return {mixBuffer, mixBuffer + BLOCK_FRAMES}; }
    StereoBuffer slotBlock(uint32_t slot) {
        return {slotBuffers[slot], slotBuffers[slot] + BLOCK_FRAMES};
    }
    // The listed slots' instruments, each into its cleared block, stage by
    // stage so that their voices' filters share vectors (any thread, each
    // with its own batch).
    void renderSlotRun(const uint32_t* slots, uint32_t count, VoiceBatch& batch);
};
