#include "effects/distortion.h"

#include "support/memory.h"

void* createDistortion() { return allocateAligned(16); }

void processDistortion(void*, const SynthTables&, const Instrument&, StereoBuffer, uint32_t) {}
