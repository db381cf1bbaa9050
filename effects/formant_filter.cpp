#include "effects/formant_filter.h"

#include "support/memory.h"

void* createFormant() { return allocateAligned(16); }

void processFormant(void*, const SynthTables&, const Instrument&, StereoBuffer, uint32_t) {}
