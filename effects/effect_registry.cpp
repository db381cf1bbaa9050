#include "effects/effect_registry.h"

#include "effects/chorus.h"
#include "effects/distortion.h"
#include "effects/effect_reset.h"
#include "effects/equaliser.h"
#include "effects/flanger.h"
#include "effects/formant_filter.h"
#include "effects/reverb.h"
#include "effects/stereo_delay.h"
#include "support/memory.h"

void destroyEffect(void* instance) { freeAligned(instance); }

const EffectRegistry EFFECT_REGISTRY = {
    {nullptr, destroyEffect, destroyEffect, destroyEffect, destroyEffect, destroyEffect,
     destroyEffect, destroyEffect},
    {nullptr, processDistortion, processStereoDelay, processChorus, processFlanger, processReverb,
     processFormant, processEqualiser},
    {nullptr, createDistortion, createStereoDelay, createChorus, createFlanger, createReverb,
     createFormant, createEqualiser},
    {nullptr, resetDistortion, resetStereoDelay, resetChorus, resetFlanger, resetReverb,
     resetFormant, resetEqualiser},
    // The chorus adds delayed copies that do not recirculate; the distortion,
    // formant filter and equaliser hold no loop that can grow.
    {nullptr, nullptr, delayLoopCannotFade, nullptr, flangerLoopCannotFade, reverbLoopCannotFade,
     nullptr, nullptr},
    {"effect", "distortion", "delay", "chorus", "flanger", "reverb", "formant filter", "equaliser"},
    {nullptr, distortionSetting, delaySetting, chorusSetting, flangerSetting, reverbSetting,
     formantSetting, equaliserSetting},
    {nullptr, distortionBytes, stereoDelayBytes, chorusBytes, flangerBytes, reverbBytes, formantBytes,
     equaliserBytes},
};
