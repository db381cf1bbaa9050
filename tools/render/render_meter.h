// Measures a file render beside it: the mix's length, peak, clipped samples,
// loudness and true peak; each instrument's stem (written here too) with its
// loudness, peak and share; and which instrument is loudest in the blocks
// where the mix clips. The render thread only copies each block into a ring
// (the instruments' blocks only for stems and where the mix clips); a thread
// of its own measures them in block order, so the render runs as fast as it
// would without a meter while a core is free.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loudness_summary.h"
#include "synth/constants.h"
#include "synth/stereo_buffer.h"
#include "wav_file.h"

// Blocks the render may run ahead of its meter before it waits.
const uint32_t METER_RING_BLOCKS = 64;
// The meter is woken for this many blocks at once, not for each: a wake-up
// costs the render more than copying a block.
const uint32_t METER_WAKE_BLOCKS = 16;

struct RenderMeter {
    // One block as the render hands it over.
    struct Block {
        int16_t pcm[2 * BLOCK_FRAMES];
        float samples[2 * BLOCK_FRAMES];  // the float file's samples, when it holds floats
        float* instruments;               // each instrument's block, left then right
        uint64_t tapped;                  // bit k: instrument k's block is in `instruments`
    };

    uint32_t instrumentCount;
    bool loudness;       // false: count clipped samples only (--quiet)
    bool floatSamples;   // the mix is written as floats: measure those
    float scale;         // the mix's 16-bit scale, for the stems
    std::vector<WavFile>* stemFiles;  // null or empty: no stems
    // The ring's instrument blocks, left unwritten (and so off the process's
    // memory) until a block needs them: without stems, only where it clips.
    std::unique_ptr<float[]> instrumentStore;
    Block ring[METER_RING_BLOCKS];
    // The instruments' blocks of the block being mixed, as the synth shows
    // them: they stay until the mix goes to the sink.
    StereoBuffer shown[MAX_INSTRUMENTS];
    uint64_t shownMask;
    uint64_t produced;   // blocks handed over
    uint64_t consumed;   // blocks measured
    bool ended;
    bool renderWaits;    // the render waits for a free block
    bool meterWaits;     // the meter waits for blocks
    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;

    // What the meter found, read after finish().
    LoudnessSummary mix;
    std::vector<LoudnessSummary> stems;
    // Each instrument's energy in the blocks where the mix clips.
    std::vector<double> clippedEnergy;

    // False only when a loudness meter could not start (out of memory).
    bool start(uint32_t instruments, bool measureLoudness, bool floatMix, float pcmScale,
               std::vector<WavFile>* stemOutputs);
    // On the render thread: an instrument's block (the synth's tap), then
    // the mix's block once every instrument has given its own.
    void takeInstrument(uint32_t slot, StereoBuffer block);
    void takeMix(const int16_t* pcm, StereoBuffer mixed);
    // Waits for the last block to be measured.
    void finish();
    void close();

    // The instrument loudest where the mix clips (0 when it never clips).
    uint32_t loudestWhereClipped() const;
    // A heading and one line per stem: its loudness, its peak and its share
    // of the stems' summed energy (the shares add up to 100 %).
    std::string stemTable(const std::vector<std::string>& names) const;

    // The next free block, waited for when the ring is full.
    Block& freeBlock();
    void measure(Block& block);
    void run();
};

// The synth's instrument tap for a meter (the context).
void meterInstrumentTap(void* context, uint32_t slot, StereoBuffer block);
