/*
 * Measures a render on a worker thread that is fed through a fixed ring of blocks. The synth's tap
 * hands each instrument's block to takeInstrument, which keeps it in shown. takeMix then claims a
 * ring slot with freeBlock, copies the mix into it (and the instruments' blocks when they are
 * needed), and counts it as produced. run wakes once METER_WAKE_BLOCKS blocks are waiting, or once
 * finish sets ended, and measures each block in order, advancing consumed so that the render may
 * reuse the slot. The produced and consumed counters and both wait flags are shared under the
 * mutex; start comes first, and finish joins the worker before the results are read.
 */
#include "render_meter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "sound_file.h"
#include "synth/mixing.h"
#include "synth/synth.h"

bool RenderMeter::start(uint32_t instruments, bool measureLoudness, bool floatMix, float pcmScale,
                        std::vector<WavFile>* stemOutputs) {
    // Clamped to MAX_INSTRUMENTS so that shown and the per-slot instrument area stay in range.
    instrumentCount = instruments < MAX_INSTRUMENTS ? instruments : MAX_INSTRUMENTS;
    loudness = measureLoudness;
    floatSamples = floatMix;
    scale = pcmScale;
    stemFiles = stemOutputs;
    shownMask = 0;
    produced = consumed = 0;
    ended = renderWaits = meterWaits = false;
    // Floats per ring slot: each instrument's left then right channel of BLOCK_FRAMES samples, so
    // 3 instruments take 6 * BLOCK_FRAMES floats per slot, and all METER_RING_BLOCKS slots share
    // one allocation.
    const size_t perBlock = size_t(instrumentCount) * 2 * BLOCK_FRAMES;
    // With nothrow an allocation failure leaves the pointer null and is reported as false, not
    // thrown.
    instrumentStore.reset(new (std::nothrow) float[perBlock * METER_RING_BLOCKS]);
    if (!instrumentStore) return false;
    // Each slot's instruments pointer is fixed here to its own slice of the store and is never
    // moved afterwards.
    for (uint32_t b = 0; b < METER_RING_BLOCKS; ++b) ring[b].instruments = instrumentStore.get() + perBlock * b;
    clippedEnergy.assign(instrumentCount, 0.0);
    const size_t stemCount = stemFiles ? stemFiles->size() : 0;
    stems.resize(stemCount);
    bool ok = mix.open(loudness ? FIGURES_LOUDNESS_AND_TRUE_PEAK : FIGURES_NONE);
    // open is called before the && so that every summary is opened even after one has failed; ok
    // stays false if any open failed.
    for (LoudnessSummary& stem : stems) ok = stem.open(loudness ? FIGURES_LOUDNESS : FIGURES_NONE) && ok;
    if (!ok) return false;
    try {
        // Started last, once every field that run reads is set; a thread that cannot be created
        // throws system_error, which becomes false.
        worker = std::thread(&RenderMeter::run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

RenderMeter::Block& RenderMeter::freeBlock() {
    std::unique_lock<std::mutex> lock(mutex);
    // produced - consumed counts blocks handed over but not yet measured; when it equals the ring
    // size, every slot is still in use.
    if (produced - consumed == METER_RING_BLOCKS) {
        // Tells run to notify after each measured block rather than waiting for a batch.
        renderWaits = true;
        changed.wait(lock, [this] { return produced - consumed < METER_RING_BLOCKS; });
        renderWaits = false;
    }
    // This slot is not visible to the meter until takeMix raises produced, so it can be filled
    // without the lock.
    return ring[produced % METER_RING_BLOCKS];
}

void RenderMeter::takeInstrument(uint32_t slot, StereoBuffer block) {
    // Slots at or past instrumentCount are dropped, so their bits never reach shownMask.
    if (slot >= instrumentCount) return;
    shown[slot] = block;
    shownMask |= uint64_t(1) << slot;
}

// Scans all interleaved samples of one block, left and right, with no early exit.
static bool clips(const int16_t* pcm) {
    bool any = false;
    for (uint32_t i = 0; i < 2 * BLOCK_FRAMES; ++i) any |= isClippedSample(pcm[i]);
    return any;
}

void RenderMeter::takeMix(const int16_t* pcm, StereoBuffer mixed) {
    Block& b = freeBlock();
    std::memcpy(b.pcm, pcm, sizeof b.pcm);
    if (floatSamples) floatFrames(mixed, scale, b.samples);
    // The instruments are measured only for stems and where the mix clips.
    b.tapped = !stems.empty() || clips(pcm) ? shownMask : 0;
    for (uint32_t k = 0; k < instrumentCount; ++k) {
        if (!(b.tapped >> k & 1)) continue;
        float* own = b.instruments + size_t(k) * 2 * BLOCK_FRAMES;
        std::memcpy(own, shown[k].left, BLOCK_FRAMES * sizeof(float));
        std::memcpy(own + BLOCK_FRAMES, shown[k].right, BLOCK_FRAMES * sizeof(float));
    }
    // Cleared so that a block never reuses instrument buffers shown for the previous one.
    shownMask = 0;
    std::lock_guard<std::mutex> lock(mutex);
    produced += 1;
    // The meter waits for METER_WAKE_BLOCKS blocks, so notifying for fewer would only wake it to
    // sleep again.
    if (meterWaits && produced - consumed >= METER_WAKE_BLOCKS) changed.notify_all();
}

void RenderMeter::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // ended satisfies the meter's wait even when fewer than METER_WAKE_BLOCKS blocks remain,
        // so the tail still gets measured.
        ended = true;
        changed.notify_all();
    }
    // Joined before any result is read, since the worker writes mix, stems and clippedEnergy
    // without the lock.
    if (worker.joinable()) worker.join();
}

void RenderMeter::close() {
    mix.close();
    for (LoudnessSummary& stem : stems) stem.close();
}

void RenderMeter::run() {
    uint64_t next = 0;
    for (;;) {
        uint64_t available;
        {
            std::unique_lock<std::mutex> lock(mutex);
            meterWaits = true;
            changed.wait(lock, [this] { return produced - consumed >= METER_WAKE_BLOCKS || ended; });
            meterWaits = false;
            // Returns only when nothing is left; if ended arrives with blocks pending, they are
            // measured first and the next pass returns.
            if (consumed == produced) return;
            // A snapshot: blocks handed over during this pass are taken on the next one.
            available = produced;
        }
        // The render does not touch a handed-over block until it is counted as measured.
        for (; next < available; ++next) {
            measure(ring[next % METER_RING_BLOCKS]);
            std::lock_guard<std::mutex> lock(mutex);
            // Advanced after each block, not once per batch, so a waiting render gets a slot back
            // as soon as possible.
            consumed = next + 1;
            if (renderWaits) changed.notify_all();
        }
    }
}

void RenderMeter::measure(Block& block) {
    const uint64_t clippedBefore = mix.clipped;
    mix.add(block.pcm, floatSamples ? block.samples : nullptr, BLOCK_FRAMES);
    // Clipping is judged from growth in the mix summary's clipped count for this block.
    const bool clips = mix.clipped != clippedBefore;
    for (uint32_t k = 0; k < instrumentCount; ++k) {
        if (!(block.tapped >> k & 1)) continue;
        const float* left = block.instruments + size_t(k) * 2 * BLOCK_FRAMES;
        const float* right = left + BLOCK_FRAMES;
        if (clips) {
            double energy = 0.0;
            for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
                // Summed in double over both channels; the per-instrument sums are what
                // loudestWhereClipped compares.
                energy += double(left[i]) * left[i] + double(right[i]) * right[i];
            }
            clippedEnergy[k] += energy;
        }
        // Only the first stems.size() instruments have stem files; the others are measured for
        // clipping only.
        if (k >= stems.size()) continue;
        // The stem is exactly what the renderer adds into the mix (the
        // instrument's block at the mix gain), converted with the mix's scale.
        alignas(16) float stemLeft[BLOCK_FRAMES] = {};
        alignas(16) float stemRight[BLOCK_FRAMES] = {};
        int16_t pcm[2 * BLOCK_FRAMES];
        // Added into zeroed buffers, so the result is this instrument alone at
        // MIX_INSTRUMENT_VOLUME.
        mixAdd({stemLeft, stemRight}, {const_cast<float*>(left), const_cast<float*>(right)}, BLOCK_FRAMES,
               MIX_INSTRUMENT_VOLUME);
        convertToPcm16({stemLeft, stemRight}, pcm, scale);
        (*stemFiles)[k].write(pcm, 2 * BLOCK_FRAMES);
        // The stem's summary measures the same 16-bit samples that were written to its file.
        stems[k].add(pcm, nullptr, BLOCK_FRAMES);
    }
}

uint32_t RenderMeter::loudestWhereClipped() const {
    uint32_t loudest = 0;
    // A strict comparison keeps the lower index on ties, so with all sums zero the answer is 0.
    for (uint32_t k = 1; k < clippedEnergy.size(); ++k) {
        if (clippedEnergy[k] > clippedEnergy[loudest]) loudest = k;
    }
    return loudest;
}

std::string RenderMeter::stemTable(const std::vector<std::string>& paths) const {
    double total = 0.0;
    for (const LoudnessSummary& stem : stems) total += stem.energy;
    // The name column is at least as wide as the heading "stem".
    size_t width = 4;
    for (const std::string& path : paths) width = path.size() > width ? path.size() : width;
    char line[512];
    std::snprintf(line, sizeof line, "%-*s  %10s  %10s  %7s\n", int(width), "stem", "loudness", "peak", "share");
    std::string table = line;
    // One row for each index that has both a stem and a path.
    for (size_t k = 0; k < stems.size() && k < paths.size(); ++k) {
        const LoudnessSummary& stem = stems[k];
        // Example: a peak of 0.5 gives about -6.02 dBFS; a silent stem gives minus infinity.
        const double peakDb = stem.peak > 0.0f ? 20.0 * std::log10(double(stem.peak)) : -INFINITY;
        // Without the loudness library the column says so rather than -inf.
        const std::string loudness = stem.meter ? decibelText(stem.integratedLoudness(), "LUFS") : "-";
        std::snprintf(line, sizeof line, "%-*s  %10s  %10s  %5.1f %%\n", int(width), paths[k].c_str(),
                      loudness.c_str(), decibelText(peakDb, "dBFS").c_str(),
                      total > 0.0 ? 100.0 * stem.energy / total : 0.0);
        table += line;
    }
    return table;
}

void meterInstrumentTap(void* context, uint32_t slot, StereoBuffer block) {
    // context must point to a RenderMeter; the slot check is left to takeInstrument.
    static_cast<RenderMeter*>(context)->takeInstrument(slot, block);
}
