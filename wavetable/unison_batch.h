// The unison oscillators of several voices, queued and then played
// together: their pairs are packed four to an AVX2 vector (two to an SSE2
// one) whatever each voice's pair count, so a voice of one pair leaves no
// lanes idle. Each voice's channels take its pairs in pair order, and no
// voice reads another's, so every voice gets what it gets on its own.
#pragma once
#include <cstdint>

#include "support/simd_path.h"
#include "synth/constants.h"
#include "wavetable/unison_oscillator.h"
#include "wavetable/unison_pairs.h"

const uint32_t UNISON_BATCH_VOICES = 32;
const uint32_t UNISON_BATCH_GROUPS = UNISON_BATCH_VOICES * MAX_UNISON_PAIRS / 4;

// The lanes of one packed group of four pairs, made ready for the kernel.
struct alignas(32) UnisonLaneGroup {
    float phases[8];
    float steps[8];
    float drives[8];
    float gains[8];
    int32_t tableOffsets[8];  // in table entries from the first job's table
    float* outLeft[4];
    float* outRight[4];
    float* phaseHomes[8];     // where each lane's phase goes back after the block
    uint32_t pairs;           // lanes 0 .. 2 * pairs - 1 carry sound
};

struct UnisonBatch {
    // Wavetables to build before any job plays, two at a time.
    UnisonOscillator* builds[UNISON_BATCH_VOICES];
    bool buildsDrifted[UNISON_BATCH_VOICES];
    uint32_t buildCount;
    UnisonPairs jobs[UNISON_BATCH_VOICES];
    float stepsLeft[UNISON_BATCH_VOICES][MAX_UNISON_PAIRS];
    float stepsRight[UNISON_BATCH_VOICES][MAX_UNISON_PAIRS];
    uint32_t count;
    UnisonLaneGroup groups[UNISON_BATCH_GROUPS];  // scratch for the packed form

    void clear() {
        count = 0;
        buildCount = 0;
    }
    bool full() const { return count == UNISON_BATCH_VOICES; }
    // Queues the oscillator's wavetable build (from the drifted spectrum or
    // the plain one); a full queue builds at once.
    void addBuild(UnisonOscillator& oscillator, bool drifted);
    void runBuilds();
    // Copies the job (its steps too).
    void add(const UnisonPairs& job);
    // Builds the queued wavetables, then plays every queued job, and empties
    // the batch.
    void run(SimdPath path);
};

// The packed forms: four pairs to a group, an AVX2 vector each, or two
// SSE2 vectors of two pairs.
void renderUnisonBatchAvx2(UnisonBatch& batch);
void renderUnisonBatchSse2(UnisonBatch& batch);

// Plays packed groups over the whole block; base is the table every lane's
// offset counts from.
typedef void (*UnisonGroupRenderer)(const float* base, UnisonLaneGroup* groups, uint32_t count);
// Packs the jobs' pairs into groups (scratch for every pair of the jobs)
// and plays them; a job whose table a 32-bit offset cannot reach from the
// first job's plays in a pack of its own.
void renderUnisonPacked(const UnisonPairs* jobs, uint32_t count, UnisonLaneGroup* groups,
                        UnisonGroupRenderer renderGroups);
