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

struct Instrument;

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
    alignas(16) float instrumentBuffer[2 * BLOCK_FRAMES];
    alignas(16) int16_t pcmBlock[2 * BLOCK_FRAMES];
    InstrumentTap instrumentTap;
    void* instrumentTapContext;

    // Starts the generator afresh and builds the tables, empties the slots;
    // not playing, master volume 0.1.
    void init();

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
    StereoBuffer instrumentBlock() { return {instrumentBuffer, instrumentBuffer + BLOCK_FRAMES}; }
};
