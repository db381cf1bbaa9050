#include "effects/chorus.h"

#include "support/memory.h"

void* createChorus() { return allocateAligned(16); }

void processChorus(void*, const SynthTables&, const Instrument&, StereoBuffer, uint32_t) {}
