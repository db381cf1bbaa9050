#include "effects/equaliser.h"

#include "support/memory.h"

void* createEqualiser() { return allocateAligned(16); }

void processEqualiser(void*, const SynthTables&, const Instrument&, StereoBuffer, uint32_t) {}
