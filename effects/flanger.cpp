#include "effects/flanger.h"

#include "support/memory.h"

void* createFlanger() { return allocateAligned(16); }

void processFlanger(void*, const SynthTables&, const Instrument&, StereoBuffer, uint32_t) {}
