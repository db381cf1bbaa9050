/*
 * Runs the render thread behind --play and keeps the counters that the session reads from the main
 * thread. start resets every counter, then launches playStreamMain and looping playback. The
 * thread renders a block whenever the device buffer has room, writes it, and records its peak and
 * clip count. It publishes the block counts with release stores, which the readers load with
 * acquire. Once the song is over it writes silence, so the device keeps draining and finished can
 * count blocks past the end; stop ends the thread.
 */
#include "play_stream.h"

#include "support/memory.h"
#include "synth/constants.h"
#include "synth/synth.h"

// Blocks of zeros after the last event that count as the tail's end: 1 s.
static const uint32_t SILENT_END_BLOCKS = (SAMPLE_RATE + BLOCK_FRAMES - 1) / BLOCK_FRAMES;
// The device may hold one pull beyond the lead: wait that long too.
static const uint32_t DEVICE_SLACK_BLOCKS = 2;
// Blocks the meter looks back over: about 46 ms.
static const uint32_t METER_BLOCKS = 4;

// Scans both channels, 2 × BLOCK_FRAMES interleaved samples. The magnitude is taken in 32 bits so
// that -32768 gives 32768 without overflow; results range from 0 to 32768.
static uint32_t blockPeak(const int16_t* pcm) {
    int32_t peak = 0;
    for (uint32_t i = 0; i < 2 * BLOCK_FRAMES; ++i) {
        int32_t sample = pcm[i] < 0 ? -int32_t(pcm[i]) : int32_t(pcm[i]);
        peak = sample > peak ? sample : peak;
    }
    return uint32_t(peak);
}

// Samples at either end of the 16-bit range: clipped, or at the edge of it.
static uint32_t clippedIn(const int16_t* pcm) {
    uint32_t clipped = 0;
    for (uint32_t i = 0; i < 2 * BLOCK_FRAMES; ++i) clipped += pcm[i] == 32767 || pcm[i] == -32768;
    return clipped;
}

bool PlayStream::start(SoundOutput* openOutput, Synth* playingSynth, uint64_t blocks, uint64_t quietAfter) {
    output = openOutput;
    synth = playingSynth;
    songBlocks = blocks;
    quietFrom = quietAfter;
    // Every counter is reset before the thread exists, because the thread reads them from its
    // first block. A blocks of 0 marks the song over at once, so only silence is written.
    stopRequested.store(false, std::memory_order_relaxed);
    blocksWritten.store(0, std::memory_order_relaxed);
    songBlocksWritten.store(0, std::memory_order_relaxed);
    songOver.store(blocks == 0, std::memory_order_relaxed);
    for (std::atomic<uint32_t>& peak : peaks) peak.store(0, std::memory_order_relaxed);
    clippedSamples.store(0, std::memory_order_relaxed);
    // The first block lands half a buffer ahead and is heard half a second in.
    output->writeCursor = output->bufferBytes / 2;
    thread = threadCreate(playStreamMain, this);
    if (!thread) return false;
    threadSetTimeCritical(thread);
    soundBufferSetCurrentPosition(output->buffer, 0);
    soundBufferPlay(output->buffer, SOUND_PLAY_LOOPING);
    return true;
}

void PlayStream::stop() {
    // The request comes first, so that the thread woken by the halt sees it.
    stopRequested.store(true, std::memory_order_release);
    soundBufferStop(output->buffer);
    if (thread) {
        threadWait(thread);
        threadClose(thread);
        thread = nullptr;
    }
}

bool PlayStream::finished() const {
    if (!songOver.load(std::memory_order_acquire)) return false;
    // Once the song is over, every further block is silence, so this difference counts the silent
    // blocks behind the last song block. When it reaches the lead plus the slack, that last block
    // has been played.
    uint64_t afterEnd = blocksWritten.load(std::memory_order_acquire) -
                        songBlocksWritten.load(std::memory_order_acquire);
    return afterEnd >= LEAD_BLOCKS + DEVICE_SLACK_BLOCKS;
}

uint64_t PlayStream::songBlocksHeard() const {
    uint64_t written = blocksWritten.load(std::memory_order_acquire);
    // Heard blocks trail written ones by the lead, capped at the song's blocks so the trailing
    // silence is not counted: with 10 blocks heard and 6 song blocks written, the result is 6.
    uint64_t heard = written > LEAD_BLOCKS ? written - LEAD_BLOCKS : 0;
    uint64_t song = songBlocksWritten.load(std::memory_order_acquire);
    return heard < song ? heard : song;
}

uint32_t PlayStream::recentPeak() const {
    uint64_t written = blocksWritten.load(std::memory_order_acquire);
    if (written <= LEAD_BLOCKS) return 0;
    uint64_t heard = written - LEAD_BLOCKS;
    uint32_t peak = 0;
    // Reads the slots of the positions heard-1 back to heard-METER_BLOCKS. The bound by heard
    // keeps the index from going below 0 during the first blocks.
    for (uint32_t back = 1; back <= METER_BLOCKS && back <= heard; ++back) {
        uint32_t p = peaks[(heard - back) % PEAK_HISTORY].load(std::memory_order_relaxed);
        peak = p > peak ? p : peak;
    }
    return peak;
}

uint32_t playStreamMain(void* param) {
    auto* stream = static_cast<PlayStream*>(param);
    SoundOutput* output = stream->output;
    alignas(16) int16_t silence[BLOCK_BYTES / sizeof(int16_t)];
    zeroMemory(silence, BLOCK_BYTES);
    uint64_t rendered = 0, silentRun = 0;
    while (!stream->stopRequested.load(std::memory_order_acquire)) {
        if (!output->hasRoom()) {
            soundBufferWaitForPlay(output->buffer, WRITER_WAIT_LIMIT_MICROSECONDS);
            continue;
        }
        int16_t* pcm = nullptr;
        if (!stream->songOver.load(std::memory_order_relaxed)) {
            if (stream->beforeBlock) stream->beforeBlock(stream->beforeBlockContext);
            stream->synth->renderBlock(&pcm);
            ++rendered;
        }
        const int16_t* block = pcm ? pcm : silence;
        uint32_t peak = pcm ? blockPeak(pcm) : 0;
        output->writeBlock(block);
        uint64_t written = stream->blocksWritten.load(std::memory_order_relaxed);
        stream->peaks[written % PEAK_HISTORY].store(peak, std::memory_order_relaxed);
        if (pcm) {
            stream->clippedSamples.fetch_add(clippedIn(pcm), std::memory_order_relaxed);
            // Counts consecutive all-zero song blocks only after rendered has passed quietFrom;
            // any sound resets it to 0.
            silentRun = peak == 0 && rendered > stream->quietFrom ? silentRun + 1 : 0;
            stream->songBlocksWritten.store(rendered, std::memory_order_release);
            if (rendered >= stream->songBlocks || silentRun >= SILENT_END_BLOCKS)
                stream->songOver.store(true, std::memory_order_release);
        }
        // Stored last and with release, so a reader that sees the new count also sees this block's
        // peak and the song count.
        stream->blocksWritten.store(written + 1, std::memory_order_release);
    }
    return 0;
}
