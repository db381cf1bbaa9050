#include "effects/stereo_delay.h"

#include <cstdio>

#include "support/maths.h"
#include "support/memory.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

const float DELAY_MS_PER_PARAM = 1000.0f;

void delaySetting(const float* params, char* text, uint32_t size) {
    std::snprintf(text, size, "feedback x%.2f", double(delayFeedback(params)));
}

void* createStereoDelay(Random&) {
    auto* delay = static_cast<StereoDelay*>(allocateAligned(sizeof(StereoDelay)));
    if (!delay) return nullptr;
    delay->left.init(false);
    delay->right.init(false);
    return delay;
}

// Times move in whole milliseconds: parameter 0.19 is 190 ms.
static float wholeMilliseconds(float param) {
    return float(uint32_t(roundToInt(param * DELAY_MS_PER_PARAM)));
}

void processStereoDelay(void* instance, const SynthTables& tables, const Instrument& instrument,
                        StereoBuffer buffer, uint32_t frames) {
    auto* delay = static_cast<StereoDelay*>(instance);
    float feedback = delayFeedback(instrument.params);
    delay->left.setDelay(tables.sampleRate, wholeMilliseconds(instrument.params[DELAY_TIME_LEFT]));
    delay->right.setDelay(tables.sampleRate,
                          wholeMilliseconds(instrument.params[DELAY_TIME_RIGHT]));
    delay->left.process(buffer.left, feedback, frames);
    delay->right.process(buffer.right, feedback, frames);
}
