// Feeds the sound device from the synth the way the player's render thread
// does (the same room test and block writes, so the same sound half a second
// later), and keeps what listening needs besides: how far it has got, each
// block's peak, and when the song is over.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/sound_output.h"
#include "platform/thread.h"

struct Synth;

// Per-block peaks kept for the meter: about three seconds.
const uint32_t PEAK_HISTORY = 256;
// Blocks between the block written and the block heard: the half-buffer lead.
const uint32_t LEAD_BLOCKS = (OUTPUT_BUFFER_BYTES / 2 + BLOCK_BYTES - 1) / BLOCK_BYTES;

struct PlayStream {
    SoundOutput* output;
    Synth* synth;          // playing, its clock at the first block to be heard
    uint64_t songBlocks;   // blocks to render at most: to the song's end and its tail
    uint64_t quietFrom;    // from this block on (counted like songBlocks) the events are over
                           // and a second of digital silence ends the song early
    std::atomic<bool> stopRequested;
    std::atomic<uint64_t> blocksWritten;  // every block sent, silence included
    std::atomic<uint64_t> songBlocksWritten;
    std::atomic<bool> songOver;
    std::atomic<uint32_t> peaks[PEAK_HISTORY];  // by blocksWritten modulo PEAK_HISTORY
    std::atomic<uint64_t> clippedSamples;       // of the song's blocks, at full scale
    Thread* thread;
    // Called on the render thread before each block of the song (the live
    // loop's switches and loops); null for none.
    void (*beforeBlock)(void* context) = nullptr;
    void* beforeBlockContext = nullptr;

    // Starts the thread and the looping playback, as the player does; the
    // output must be open. False when no thread can be had.
    bool start(SoundOutput* openOutput, Synth* playingSynth, uint64_t blocks, uint64_t quietAfter);
    // Halts playback, then ends the thread and waits for it.
    void stop();
    // True once the song is over and its last block has been heard.
    bool finished() const;
    // Blocks of the song heard so far, and the loudest sample of the last
    // few heard blocks.
    uint64_t songBlocksHeard() const;
    uint32_t recentPeak() const;
};

// The thread: param is the PlayStream. Returns 0.
uint32_t playStreamMain(void* param);
