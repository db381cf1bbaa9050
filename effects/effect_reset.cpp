/*
 * Returns each kind to its created state in place. Some kinds are simply zeroed. The delay clears
 * its two lines, which keep their mode, capacity and sample offsets. The chorus and reverb copy
 * out what creation chose, zero the record, and write those values back.
 */
#include "effects/effect_reset.h"

#include "effects/chorus.h"
#include "effects/distortion.h"
#include "effects/equaliser.h"
#include "effects/flanger.h"
#include "effects/formant_filter.h"
#include "effects/reverb.h"
#include "effects/stereo_delay.h"
#include "support/memory.h"

// These kinds are created as zero-filled blocks.
void resetDistortion(void* instance) { zeroMemory(instance, sizeof(Distortion)); }
void resetFlanger(void* instance) { zeroMemory(instance, sizeof(Flanger)); }
void resetFormant(void* instance) { zeroMemory(instance, sizeof(FormantFilter)); }
void resetEqualiser(void* instance) { zeroMemory(instance, sizeof(Equaliser)); }

// clear() keeps fixedRing, capacity and samplesOffset and zeroes the samples, length and indices.
// A variable line's ring is then empty, so process passes blocks through until the next setDelay.
void resetStereoDelay(void* instance) {
    auto* delay = static_cast<StereoDelay*>(instance);
    delay->left.clear();
    delay->right.clear();
}

void resetChorus(void* instance) {
    auto* chorus = static_cast<Chorus*>(instance);
    // The phases are copied to the stack first, because zeroMemory wipes the record that holds
    // them.
    float startPhases[CHORUS_LINES];
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) startPhases[i] = chorus->startPhases[i];
    zeroMemory(chorus, sizeof(Chorus));
    initChorusLines(*chorus);
    // Both fields get the saved values: the phases restart where creation put them, and
    // startPhases keeps them for the next reset.
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) {
        chorus->phases[i] = startPhases[i];
        chorus->startPhases[i] = startPhases[i];
    }
}

// The line lengths are set at creation and are not state: they stay.
void resetReverb(void* instance) {
    auto* reverb = static_cast<Reverb*>(instance);
    // Index 0 holds the left channel's sizes and index 1 the right's. Only these sizes survive the
    // zeroing; every other field of the record comes back zero.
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
