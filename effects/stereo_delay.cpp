#include "effects/stereo_delay.h"

#include "support/memory.h"

void* createStereoDelay() { return allocateAligned(16); }

void processStereoDelay(void*, const SynthTables&, const Instrument&, StereoBuffer, uint32_t) {}
