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
struct KernelTable;
struct SynthWorkers;

// Sees each instrument's finished block before it enters the mix (the render
// tool writes stems from it); null in the player. The block stays as it is
// until the mix it enters has gone to the block sink.
typedef void (*InstrumentTap)(void* context, uint32_t slot, StereoBuffer block);
// Takes each finished block of Synth::renderBlocks, in order, on the calling
// thread: the 16-bit samples and the mix they were made from. False stops.
typedef bool (*BlockSink)(void* context, const int16_t* pcm, StereoBuffer mix);

// The mix reaches 16-bit output units at the master volume times this.
const float MASTER_PCM_SCALE = 5000.0f;
// The master volume of every program that plays or renders a piece (the
// player, the render tool, the plugin, the web page): 16 bits at 2000 times the mix.
const float PLAYER_MASTER_VOLUME = 0.4f;
// Each instrument's block enters the mix at gainFromParam(1.0): eleven
// times its level.
const float MIX_INSTRUMENT_VOLUME = 1.0f;

// How many blocks the instruments may render ahead of the mix.
const uint32_t AHEAD_BLOCKS = 32;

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
    // Slots left out of the mix (bit k for slot k): they still render, so
    // muting changes nothing but what is heard. Set from any thread.
    std::atomic<uint32_t> mutedSlots;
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
    // While playing: renders up to `count` blocks back to back, exactly as
    // renderBlock would, handing each to sink; returns how many were handed
    // over. Nothing else may touch the synth until it returns. With several
    // threads the instruments render ahead of the mix, so after a sink says
    // stop they may have rendered up to AHEAD_BLOCKS - 1 blocks more than
    // the clock shows.
    uint64_t renderBlocks(uint64_t count, BlockSink sink, void* context);
    float blockDuration() const { return float(BLOCK_FRAMES) / float(tables.sampleRate); }
    // The song clock one block on from `start`: the one step every renderer,
    // ahead or not, and every tool that follows the clock takes, so that
    // their clocks agree bit for bit.
    float nextBlockStart(float start) const { return start + blockDuration(); }
    // The factor from the mix to 16-bit output units.
    float pcmScale() const { return masterVolume * MASTER_PCM_SCALE; }

    StereoBuffer mix() { return {mixBuffer, mixBuffer + BLOCK_FRAMES}; }
    StereoBuffer slotBlock(uint32_t slot) {
        return {slotBuffers[slot], slotBuffers[slot] + BLOCK_FRAMES};
    }
    // The block steps: all the render threads (synth_workers.h,
    // render_ahead.h, song_switch.h) do with a synth. Each thread brings its
    // own batch; the blocks it names are its own to write.
    //
    // The run's instruments through one block from `start` to `end` (two
    // clock values nextBlockStart made): each takes its notes of that window,
    // then they render stage by stage, their voices' filters sharing vectors,
    // each into its cleared blocks[slot]. With costs, each instrument's share
    // of the time taken is added to costs[slot].
    void renderRunBlock(const uint32_t* slots, uint32_t count, float start, float end, VoiceBatch& batch,
                        float (*blocks)[2 * BLOCK_FRAMES], uint64_t* costs);
    // The same for notes dispatched already (the block renderer dispatches
    // every list before the effects are made).
    void renderSlotRun(const uint32_t* slots, uint32_t count, VoiceBatch& batch,
                       float (*blocks)[2 * BLOCK_FRAMES], uint64_t* costs);
    // The notes of the slot's list that fall in [windowStart, windowEnd)
    // (none for a slot past the song's instrument count).
    void dispatchEvents(uint32_t slot, float windowStart, float windowEnd, const KernelTable& kernels);
    // Only the thread that called renderBlock(s) mixes and moves the clock:
    // the slots' blocks (blocks[slot]) mixed in slot order through the tap,
    // scaled and converted into pcmBlock, then the clock one block on.
    void mixSlotBlocks(float (*blocks)[2 * BLOCK_FRAMES], const uint32_t* slots, uint32_t count);
    void advanceClock() { songTime = nextBlockStart(songTime); }
    // The occupied slots, in order, into renderSlots; returns their count.
    uint32_t collectSlots();
};
