#include "effects/reverb.h"

#include <cstdio>

#include "effects/effect_registry.h"
#include "effects/reverb_combs.h"
#include "effects/reverb_lanes.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/kernel_table.h"
#include "synth/param_id.h"

const int32_t REVERB_COMB_TUNING[REVERB_COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int32_t REVERB_ALLPASS_TUNING[REVERB_ALLPASSES] = {556, 441, 341, 225};
const float REVERB_DAMPING_SCALE = 0.4f;
const float REVERB_ROOM_SCALE = 0.28f;
const float REVERB_ROOM_OFFSET = 0.7f;
const float REVERB_WET_SCALE = 3.0f;
const float REVERB_DRY_SCALE = 2.0f;

float reverbCombFeedback(float roomSize) { return roomSize * REVERB_ROOM_SCALE + REVERB_ROOM_OFFSET; }

float reverbCombDamping(float damping) { return damping * REVERB_DAMPING_SCALE; }

float reverbWetGain(float wet) { return wet * REVERB_WET_SCALE; }

float reverbDryGain(float wet) { return (1.0f - wet) * REVERB_DRY_SCALE; }

bool reverbLoopCannotFade(const float* params) {
    return !(reverbCombFeedback(params[REVERB_ROOM_SIZE]) < 1.0f) || !(reverbCombDamping(params[REVERB_DAMPING]) <= 1.0f);
}

void reverbSetting(const float* params, char* text, uint32_t size) {
    std::snprintf(text, size, "room size %.2f (comb feedback x%.2f, damping x%.2f)",
                  double(params[REVERB_ROOM_SIZE]), double(reverbCombFeedback(params[REVERB_ROOM_SIZE])),
                  double(reverbCombDamping(params[REVERB_DAMPING])));
}

uint32_t reverbBytes(const EffectReach&) { return sizeof(Reverb); }

void* createReverb(Random&, const EffectReach&) {
    auto* reverb = static_cast<Reverb*>(allocateAligned(sizeof(Reverb)));
    if (!reverb) return nullptr;
    for (uint32_t i = 0; i < REVERB_COMBS; ++i) {
        reverb->combsLeft[i].size = REVERB_COMB_TUNING[i];
        reverb->combsRight[i].size = REVERB_COMB_TUNING[i] + REVERB_STEREO_SPREAD;
    }
    for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) {
        reverb->allpassesLeft[i].size = REVERB_ALLPASS_TUNING[i];
        reverb->allpassesRight[i].size = REVERB_ALLPASS_TUNING[i] + REVERB_STEREO_SPREAD;
    }
    return reverb;
}

// How many frames to run next: up to where the first ring wraps, rounded up
// to whole steps, so that the last step crosses the end of one ring or more;
// or, near the end of the block, up to the wrap or the end as they come. A
// crossing run stays within the shortest ring's length, so no frame after a
// wrap reads a position the run has written.
template <typename Line>
static uint32_t nextRun(Line* const* lines, uint32_t count, uint32_t remaining, uint32_t step) {
    uint32_t run = remaining;
    uint32_t shortest = remaining;
    for (uint32_t i = 0; i < count; ++i) {
        run = Math::min(run, uint32_t(lines[i]->size - lines[i]->index));
        shortest = Math::min(shortest, uint32_t(lines[i]->size));
    }
    uint32_t whole = run - run % step + step;
    bool crossing = run < remaining && step > 1 && whole <= remaining && whole <= shortest;
    return crossing ? whole : run;
}

// A run whose last step crosses the end of a ring reads and writes one row
// running past the end: the ring's first frames are copied there before
// the run, and what the run wrote there goes back to the start after it
// (advance). Every frame still reads the value it would read frame by
// frame. (The rings' capacity leaves room for a step past the longest line.)
template <typename Line>
static void prepareRun(Line* const* lines, uint32_t count, uint32_t run) {
    for (uint32_t i = 0; i < count; ++i) {
        int32_t beyond = lines[i]->index + int32_t(run) - lines[i]->size;
        if (beyond > 0) {
            copyMemory(lines[i]->buffer + lines[i]->size, lines[i]->buffer,
                       uint32_t(beyond) * sizeof(float));
        }
    }
}

// Each ring moves on by the run; one that it crossed takes back from past
// its end what the run wrote there.
template <typename Line>
static void advance(Line* const* lines, uint32_t count, uint32_t run) {
    for (uint32_t i = 0; i < count; ++i) {
        int32_t beyond = lines[i]->index + int32_t(run) - lines[i]->size;
        if (beyond > 0) {
            copyMemory(lines[i]->buffer, lines[i]->buffer + lines[i]->size,
                       uint32_t(beyond) * sizeof(float));
            lines[i]->index = beyond;
        } else {
            lines[i]->index += int32_t(run);
            if (lines[i]->index == lines[i]->size) lines[i]->index = 0;
        }
    }
}

// Every comb over the block, run by run, and the wet sums of each side.
static void runCombs(Reverb* reverb, const float* left, const float* right, uint32_t frames,
                     const CombCoefficients& k, const KernelTable& kernels) {
    ReverbComb* combs[REVERB_COMB_LINES];
    for (uint32_t i = 0; i < REVERB_COMBS; i += 2) {
        combs[2 * i] = &reverb->combsLeft[i];
        combs[2 * i + 1] = &reverb->combsRight[i];
        combs[2 * i + 2] = &reverb->combsLeft[i + 1];
        combs[2 * i + 3] = &reverb->combsRight[i + 1];
    }
    alignas(16) float stores[REVERB_COMB_LINES];
    for (uint32_t n = 0; n < REVERB_COMB_LINES; ++n) stores[n] = combs[n]->filterStore;
    const uint32_t step = kernels.reverbStep;
    uint32_t done = 0;
    while (done < frames) {
        CombStretch stretch;
        stretch.frames = nextRun(combs, REVERB_COMB_LINES, frames - done, step);
        prepareRun(combs, REVERB_COMB_LINES, stretch.frames);
        for (uint32_t n = 0; n < REVERB_COMB_LINES; ++n) {
            stretch.rings[n] = combs[n]->buffer + combs[n]->index;
        }
        stretch.left = left + done;
        stretch.right = right + done;
        stretch.wetLeft = reverb->wetLeft + done;
        stretch.wetRight = reverb->wetRight + done;
        stretch.stores = stores;
        kernels.combStretch(stretch, k);
        advance(combs, REVERB_COMB_LINES, stretch.frames);
        done += stretch.frames;
    }
    for (uint32_t n = 0; n < REVERB_COMB_LINES; ++n) combs[n]->filterStore = stores[n];
}

// One side's all-passes, in place on its wet sums, run by run.
static void runAllpasses(ReverbAllpass* chain, float* wet, uint32_t frames, const KernelTable& kernels) {
    ReverbAllpass* lines[REVERB_ALLPASSES];
    for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) lines[i] = &chain[i];
    const uint32_t step = kernels.reverbStep;
    uint32_t done = 0;
    while (done < frames) {
        uint32_t run = nextRun(lines, REVERB_ALLPASSES, frames - done, step);
        prepareRun(lines, REVERB_ALLPASSES, run);
        float* rings[REVERB_ALLPASSES];
        for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) {
            rings[i] = lines[i]->buffer + lines[i]->index;
        }
        kernels.allpassChain(rings, wet + done, run);
        advance(lines, REVERB_ALLPASSES, run);
        done += run;
    }
}

void processReverb(void* instance, const SynthTables&, const float* params,
                   StereoBuffer buffer, uint32_t frames) {
    if (frames > REVERB_MAX_FRAMES) return;
    auto* reverb = static_cast<Reverb*>(instance);
    CombCoefficients comb;
    comb.feedback = reverbCombFeedback(params[REVERB_ROOM_SIZE]);
    comb.damp1 = reverbCombDamping(params[REVERB_DAMPING]);
    comb.damp2 = 1.0f - comb.damp1;
    // One parameter sets both: wet 0 keeps the dry signal at twice its level.
    float wet = reverbWetGain(params[REVERB_WET]);
    ReverbGains gains;
    gains.dry = reverbDryGain(params[REVERB_WET]);
    gains.wet1 = (params[REVERB_WIDTH] + 1.0f) * 0.5f * wet;
    gains.wet2 = (1.0f - params[REVERB_WIDTH]) * 0.5f * wet;
    const KernelTable& k = kernels();

    // Every comb hears the same input and only its own ring; each frame's
    // wet sum is built in comb order, starting from zero.
    runCombs(reverb, buffer.left, buffer.right, frames, comb, k);
    float* wetLeft = reverb->wetLeft;
    float* wetRight = reverb->wetRight;

    runAllpasses(reverb->allpassesLeft, wetLeft, frames, k);
    runAllpasses(reverb->allpassesRight, wetRight, frames, k);
    k.reverbMix(buffer, wetLeft, wetRight, frames, gains);
}

// The line lengths are set at creation and are not state: they stay.
void resetReverb(void* instance) {
    auto* reverb = static_cast<Reverb*>(instance);
    int32_t combSizes[2][REVERB_COMBS], allpassSizes[2][REVERB_ALLPASSES];
    for (uint32_t i = 0; i < REVERB_COMBS; ++i) {
        combSizes[0][i] = reverb->combsLeft[i].size;
        combSizes[1][i] = reverb->combsRight[i].size;
    }
    for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) {
        allpassSizes[0][i] = reverb->allpassesLeft[i].size;
        allpassSizes[1][i] = reverb->allpassesRight[i].size;
    }
    zeroMemory(reverb, sizeof(Reverb));
    for (uint32_t i = 0; i < REVERB_COMBS; ++i) {
        reverb->combsLeft[i].size = combSizes[0][i];
        reverb->combsRight[i].size = combSizes[1][i];
    }
    for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) {
        reverb->allpassesLeft[i].size = allpassSizes[0][i];
        reverb->allpassesRight[i].size = allpassSizes[1][i];
    }
}
