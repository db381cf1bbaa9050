/*
 * Fills the registry, one row per kind, with each effect's create, process, reset, warning text,
 * loop test and size functions. destroyEffect frees any kind with freeAligned, so each create must
 * return memory from the aligned allocator.
 */
#include "effects/effect_registry.h"

#include "effects/chorus.h"
#include "effects/distortion.h"
#include "effects/equaliser.h"
#include "effects/flanger.h"
#include "effects/formant_filter.h"
#include "effects/reverb.h"
#include "effects/stereo_delay.h"
#include "support/memory.h"

void destroyEffect(void* instance) { freeAligned(instance); }

// Rows must stay in enum order, because the chain indexes this array by kind. Row 0's null
// operations are never called, since the chain skips EFFECT_NONE. Only delay, flanger and reverb
// supply a cannotFade test, so only those slots are reset the moment their output would clip.
const EffectKindRow EFFECT_KINDS[EFFECT_KIND_COUNT] = {
    {EFFECT_NONE, "none", "none", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {EFFECT_DISTORTION, "distortion", "distortion", createDistortion, processDistortion, resetDistortion,
     distortionSetting, nullptr, distortionBytes},
    {EFFECT_DELAY, "delay", "delay", createStereoDelay, processStereoDelay, resetStereoDelay, delaySetting,
     delayLoopCannotFade, stereoDelayBytes},
    // The chorus adds delayed copies that do not recirculate.
    {EFFECT_CHORUS, "chorus", "chorus", createChorus, processChorus, resetChorus, chorusSetting, nullptr,
     chorusBytes},
    {EFFECT_FLANGER, "flanger", "flanger", createFlanger, processFlanger, resetFlanger, flangerSetting,
     flangerLoopCannotFade, flangerBytes},
    {EFFECT_REVERB, "reverb", "reverb", createReverb, processReverb, resetReverb, reverbSetting,
     reverbLoopCannotFade, reverbBytes},
    {EFFECT_FORMANT, "formant", "formant filter", createFormant, processFormant, resetFormant, formantSetting,
     nullptr, formantBytes},
    {EFFECT_EQUALISER, "equaliser", "equaliser", createEqualiser, processEqualiser, resetEqualiser,
     equaliserSetting, nullptr, equaliserBytes},
};
