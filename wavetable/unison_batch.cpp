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

void UnisonBatch::run(SimdPath path) {
    if (count == 0) return;
    if (path == SIMD_AVX2) {
        renderUnisonBatchAvx2(*this);
    } else {
        for (uint32_t n = 0; n < count; ++n) renderUnisonPairs(jobs[n], path);
    }
    count = 0;
}
