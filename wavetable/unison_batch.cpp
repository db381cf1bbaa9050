/*
 * Queues wavetable builds and unison jobs from several voices, then plays them. run finishes the
 * builds first and then hands the batch to the kernel table. The packed path goes through
 * renderUnisonPacked, which turns every table into a 32-bit entry offset from the first job's
 * table and fills lane groups across job boundaries.
 */
#include "wavetable/unison_batch.h"

#include "synth/kernel_table.h"

// Writes jobs[count] without a bound check, so callers must test full() first.
void UnisonBatch::add(const UnisonPairs& job) {
    UnisonPairs& queued = jobs[count];
    queued = job;
    for (uint32_t p = 0; p < job.count; ++p) {
        stepsLeft[count][p] = job.stepsLeft[p];
        stepsRight[count][p] = job.stepsRight[p];
    }
    // The copy's step pointers move to the batch's own rows, because queue passes arrays that live
    // on its stack.
    queued.stepsLeft = stepsLeft[count];
    queued.stepsRight = stepsRight[count];
    count += 1;
}

void UnisonBatch::addBuild(UnisonOscillator& oscillator, bool drifted) {
    // A full queue builds its entries before it takes this one, so buildCount never exceeds
    // UNISON_BATCH_VOICES.
    if (buildCount == UNISON_BATCH_VOICES) runBuilds();
    builds[buildCount] = &oscillator;
    buildsDrifted[buildCount] = drifted;
    buildCount += 1;
}

void UnisonBatch::runBuilds() {
    uint32_t n = 0;
    // Builds go in twos so that one normalizeWavetables call finishes both tables; an odd last
    // build uses buildWavetable on its own.
    for (; n + 2 <= buildCount; n += 2) {
        builds[n]->transformSpectrum(buildsDrifted[n]);
        builds[n + 1]->transformSpectrum(buildsDrifted[n + 1]);
        normalizeWavetables(builds[n]->wavetable, builds[n + 1]->wavetable);
    }
    if (n < buildCount) builds[n]->buildWavetable(buildsDrifted[n]);
    buildCount = 0;
}

void UnisonBatch::run(const KernelTable& kernels) {
    runBuilds();
    // The builds run even when no job is queued.
    if (count == 0) return;
    kernels.unisonBatch(*this);
    count = 0;
}

// A table further than this from the first one cannot be reached by a
// 32-bit index; such a voice plays in a pack of its own.
static const int64_t FARTHEST_TABLE = int64_t(INT32_MAX) - int64_t(WAVETABLE_SIZE);
static const uint32_t PAIRS_PER_GROUP = 4;

// The table's distance from the base in entries (two floats each); false
// when a 32-bit index cannot reach it.
static bool tableOffset(const float* base, const float* table, int32_t* entries) {
    // The distance is counted in floats; an odd count would split an entry. A table 1024 floats
    // past the base gives 512 entries.
    const int64_t floats = int64_t(table - base);
    // The WAVETABLE_SIZE headroom keeps the offset plus any index up to 511 inside int32.
    if (floats % 2 != 0 || floats / 2 > FARTHEST_TABLE || floats / 2 < -FARTHEST_TABLE) return false;
    *entries = int32_t(floats / 2);
    return true;
}

// Lays the pairs of the jobs out in groups of four; returns the group count.
static uint32_t packLanes(const UnisonPairs* const* jobs, uint32_t count, const int32_t* offsets,
                          UnisonLaneGroup* groups) {
    uint32_t lane = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const UnisonPairs& job = *jobs[j];
        // lane keeps counting across jobs, so a job's pairs can continue into the next group. For
        // jobs of 3 and 2 pairs, lanes 3 and 4 fill slot 3 of group 0 and slot 0 of group 1.
        for (uint32_t p = 0; p < job.count; ++p, ++lane) {
            UnisonLaneGroup& g = groups[lane / PAIRS_PER_GROUP];
            const uint32_t slot = lane % PAIRS_PER_GROUP;
            // A group is cleared at its first slot, so the lanes of unused slots carry zero steps,
            // gains and offsets.
            if (slot == 0) g = UnisonLaneGroup{};
            g.phases[2 * slot] = job.phases[2 * p];
            g.phases[2 * slot + 1] = job.phases[2 * p + 1];
            g.steps[2 * slot] = job.stepsLeft[p];
            g.steps[2 * slot + 1] = job.stepsRight[p];
            g.drives[2 * slot] = g.drives[2 * slot + 1] = job.drive;
            g.gains[2 * slot] = job.leftGain;
            g.gains[2 * slot + 1] = job.rightGain;
            g.tableOffsets[2 * slot] = g.tableOffsets[2 * slot + 1] = offsets[j];
            g.outLeft[slot] = job.outLeft;
            g.outRight[slot] = job.outRight;
            g.phaseHomes[2 * slot] = &job.phases[2 * p];
            g.phaseHomes[2 * slot + 1] = &job.phases[2 * p + 1];
            g.pairs = slot + 1;
        }
    }
    // This rounds up: 5 lanes give 2 groups.
    return (lane + PAIRS_PER_GROUP - 1) / PAIRS_PER_GROUP;
}

void renderUnisonPacked(const UnisonPairs* jobs, uint32_t count, UnisonLaneGroup* groups,
                        UnisonGroupRenderer renderGroups) {
    const UnisonPairs* packed[UNISON_BATCH_VOICES];
    int32_t offsets[UNISON_BATCH_VOICES];
    uint32_t packedCount = 0;
    const float* base = jobs[0].table;
    for (uint32_t j = 0; j < count; ++j) {
        if (tableOffset(base, jobs[j].table, &offsets[packedCount])) {
            packed[packedCount++] = &jobs[j];
        } else {
            // A job out of reach packs alone with offset 0 against its own table and plays at
            // once, reusing the scratch groups.
            const int32_t ownTable = 0;
            const UnisonPairs* alone = &jobs[j];
            renderGroups(alone->table, groups, packLanes(&alone, 1, &ownTable, groups));
        }
    }
    // The first job is always at offset 0, so any nonempty batch packs at least that job.
    renderGroups(base, groups, packLanes(packed, packedCount, offsets, groups));
}
