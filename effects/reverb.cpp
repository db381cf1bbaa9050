#include "effects/reverb.h"

#include "support/memory.h"

void* createReverb() { return allocateAligned(16); }

void processReverb(void*, const SynthTables&, const Instrument&, StereoBuffer, uint32_t) {}
