/*
 * Resets the synth to its starting state and replaces its render worker pool, stopping the old
 * pool before a pool of the new size starts.
 */
#include "synth/synth.h"

#include "synth/synth_workers.h"

void Synth::init() {
    random = {1};
    tables.build(random);
    for (uint32_t i = 0; i < MAX_INSTRUMENTS; ++i) instruments[i] = nullptr;
    instrumentCount = 0;
    playing.store(false, std::memory_order_release);
    masterVolume = 0.1f;
    tables.sampleRate = SAMPLE_RATE;
    mutedSlots.store(0, std::memory_order_relaxed);
    instrumentTap = nullptr;
    instrumentTapContext = nullptr;
    workers = nullptr;
}

void Synth::setRenderThreads(uint32_t count) {
    // The old pool is joined first, so at most one pool ever drives this synth.
    stopSynthWorkers(workers);
    workers = startSynthWorkers(this, count);
}
