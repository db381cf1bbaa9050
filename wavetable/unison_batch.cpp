#include "wavetable/unison_batch.h"

void UnisonBatch::add(const UnisonPairs& job) {
    UnisonPairs& queued = jobs[count];
    queued = job;
    for (uint32_t p = 0; p < job.count; ++p) {
        stepsLeft[count][p] = job.stepsLeft[p];
        stepsRight[count][p] = job.stepsRight[p];
    }
    queued.stepsLeft = stepsLeft[count];
    queued.stepsRight = stepsRight[count];
    count += 1;
}

void UnisonBatch::addBuild(UnisonOscillator& oscillator, bool drifted) {
    if (buildCount == UNISON_BATCH_VOICES) runBuilds();
    builds[buildCount] = &oscillator;
    buildsDrifted[buildCount] = drifted;
    buildCount += 1;
}

void UnisonBatch::runBuilds() {
    uint32_t n = 0;
    for (; n + 2 <= buildCount; n += 2) {
        builds[n]->transformSpectrum(buildsDrifted[n]);
        builds[n + 1]->transformSpectrum(buildsDrifted[n + 1]);
        normalizeWavetables(builds[n]->wavetable, builds[n + 1]->wavetable);
    }
    if (n < buildCount) builds[n]->buildWavetable(buildsDrifted[n]);
    buildCount = 0;
}

void UnisonBatch::run(SimdPath path) {
    runBuilds();
    if (count == 0) return;
    if (path == SIMD_AVX2) {
        renderUnisonBatchAvx2(*this);
    } else {
        for (uint32_t n = 0; n < count; ++n) renderUnisonPairs(jobs[n], path);
    }
    count = 0;
}
