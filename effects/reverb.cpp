#include "effects/reverb.h"

#include "support/float_lanes.h"
#include "support/memory.h"
#include "synth/instrument.h"
#include "synth/param_id.h"

const int32_t REVERB_COMB_TUNING[REVERB_COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int32_t REVERB_ALLPASS_TUNING[REVERB_ALLPASSES] = {556, 441, 341, 225};
const float REVERB_INPUT_GAIN = 0.015f;
const float REVERB_ALLPASS_FEEDBACK = 0.5f;
const float REVERB_DAMPING_SCALE = 0.4f;
const float REVERB_ROOM_SCALE = 0.28f;
const float REVERB_ROOM_OFFSET = 0.7f;
const float REVERB_WET_SCALE = 3.0f;
const float REVERB_DRY_SCALE = 2.0f;

void* createReverb(Random&) {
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

struct CombCoefficients {
    float feedback;
    float damp1;
    float damp2;
};

// The longest stretch from `done` on in which no ring of the group wraps.
template <typename Line>
static uint32_t runWithoutWrap(Line* const* lines, uint32_t count, uint32_t remaining) {
    uint32_t run = remaining;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t untilWrap = uint32_t(lines[i]->size - lines[i]->index);
        run = untilWrap < run ? untilWrap : run;
    }
    return run;
}

template <typename Line>
static void advance(Line* const* lines, uint32_t count, uint32_t run) {
    for (uint32_t i = 0; i < count; ++i) {
        lines[i]->index += int32_t(run);
        if (lines[i]->index == lines[i]->size) lines[i]->index = 0;
    }
}

// Four combs at once, one per lane (two left/right pairs): each lane does
// exactly the scalar comb step, so the lanes change nothing in the result.
static void runCombQuad(ReverbComb* const combs[4], float* const outputs[4], const float* left,
                        const float* right, uint32_t frames, CombCoefficients k) {
    const FloatLanes damp1 = FloatLanes::splat(k.damp1);
    const FloatLanes damp2 = FloatLanes::splat(k.damp2);
    const FloatLanes feedback = FloatLanes::splat(k.feedback);
    FloatLanes store = FloatLanes::set(combs[0]->filterStore, combs[1]->filterStore,
                                       combs[2]->filterStore, combs[3]->filterStore);
    uint32_t done = 0;
    while (done < frames) {
        uint32_t run = runWithoutWrap(combs, 4, frames - done);
        float* ring0 = combs[0]->buffer + combs[0]->index;
        float* ring1 = combs[1]->buffer + combs[1]->index;
        float* ring2 = combs[2]->buffer + combs[2]->index;
        float* ring3 = combs[3]->buffer + combs[3]->index;
        float* out0 = outputs[0] + done;
        float* out1 = outputs[1] + done;
        float* out2 = outputs[2] + done;
        float* out3 = outputs[3] + done;
        const float* inLeft = left + done;
        const float* inRight = right + done;
        for (uint32_t n = 0; n < run; ++n) {
            float input = (inLeft[n] + inRight[n]) * REVERB_INPUT_GAIN;
            float o0 = ring0[n], o1 = ring1[n], o2 = ring2[n], o3 = ring3[n];
            out0[n] = o0;
            out1[n] = o1;
            out2[n] = o2;
            out3[n] = o3;
            store = store * damp1 + FloatLanes::set(o0, o1, o2, o3) * damp2;
            FloatLanes next = store * feedback + FloatLanes::splat(input);
            ring0[n] = next.lane0();
            ring1[n] = next.lane1();
            ring2[n] = next.lane2();
            ring3[n] = next.lane3();
        }
        advance(combs, 4, run);
        done += run;
    }
    combs[0]->filterStore = store.lane0();
    combs[1]->filterStore = store.lane1();
    combs[2]->filterStore = store.lane2();
    combs[3]->filterStore = store.lane3();
}

// A left/right all-pass pair in two lanes, in place on the wet sums.
static void runAllpassPair(ReverbAllpass* const pair[2], float* wetLeft, float* wetRight,
                           uint32_t frames) {
    const FloatLanes half = FloatLanes::splat(REVERB_ALLPASS_FEEDBACK);
    uint32_t done = 0;
    while (done < frames) {
        uint32_t run = runWithoutWrap(pair, 2, frames - done);
        float* ringLeft = pair[0]->buffer + pair[0]->index;
        float* ringRight = pair[1]->buffer + pair[1]->index;
        float* channelLeft = wetLeft + done;
        float* channelRight = wetRight + done;
        for (uint32_t n = 0; n < run; ++n) {
            FloatLanes input = FloatLanes::pair(channelLeft[n], channelRight[n]);
            FloatLanes delayed = FloatLanes::pair(ringLeft[n], ringRight[n]);
            FloatLanes stored = input + delayed * half;
            FloatLanes output = delayed - input;
            ringLeft[n] = stored.lane0();
            ringRight[n] = stored.lane1();
            channelLeft[n] = output.lane0();
            channelRight[n] = output.lane1();
        }
        advance(pair, 2, run);
        done += run;
    }
}

void processReverb(void* instance, const SynthTables&, const Instrument& instrument,
                   StereoBuffer buffer, uint32_t frames) {
    if (frames > REVERB_MAX_FRAMES) return;
    auto* reverb = static_cast<Reverb*>(instance);
    const float* params = instrument.params;
    CombCoefficients comb;
    comb.feedback = params[REVERB_ROOM_SIZE] * REVERB_ROOM_SCALE + REVERB_ROOM_OFFSET;
    comb.damp1 = params[REVERB_DAMPING] * REVERB_DAMPING_SCALE;
    comb.damp2 = 1.0f - comb.damp1;
    // One parameter sets both: wet 0 keeps the dry signal at twice its level.
    float wet = params[REVERB_WET] * REVERB_WET_SCALE;
    float dry = (1.0f - params[REVERB_WET]) * REVERB_DRY_SCALE;
    float wet1 = (params[REVERB_WIDTH] + 1.0f) * 0.5f * wet;
    float wet2 = (1.0f - params[REVERB_WIDTH]) * 0.5f * wet;

    // Every comb hears the same input and only its own ring, so running the
    // combs one group after another over the whole block changes nothing.
    for (uint32_t i = 0; i < REVERB_COMBS; i += 2) {
        ReverbComb* const combs[4] = {&reverb->combsLeft[i], &reverb->combsRight[i],
                                      &reverb->combsLeft[i + 1], &reverb->combsRight[i + 1]};
        float* const outputs[4] = {reverb->combOutput[i][0], reverb->combOutput[i][1],
                                   reverb->combOutput[i + 1][0], reverb->combOutput[i + 1][1]};
        runCombQuad(combs, outputs, buffer.left, buffer.right, frames, comb);
    }

    float* __restrict wetLeft = reverb->wetLeft;
    float* __restrict wetRight = reverb->wetRight;
    zeroMemory(wetLeft, frames * sizeof(float));
    zeroMemory(wetRight, frames * sizeof(float));
    // Each frame's sum is built in comb order, starting from zero.
    for (uint32_t i = 0; i < REVERB_COMBS; ++i) {
        const float* __restrict combLeft = reverb->combOutput[i][0];
        const float* __restrict combRight = reverb->combOutput[i][1];
        for (uint32_t n = 0; n < frames; ++n) {
            wetLeft[n] += combLeft[n];
            wetRight[n] += combRight[n];
        }
    }

    for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) {
        ReverbAllpass* const pair[2] = {&reverb->allpassesLeft[i], &reverb->allpassesRight[i]};
        runAllpassPair(pair, wetLeft, wetRight, frames);
    }

    float* __restrict left = buffer.left;
    float* __restrict right = buffer.right;
    for (uint32_t n = 0; n < frames; ++n) {
        left[n] = wetLeft[n] * wet1 + wetRight[n] * wet2 + left[n] * dry;
        right[n] = wetRight[n] * wet1 + wetLeft[n] * wet2 + right[n] * dry;
    }
}
