// Placeholder until the effect lands: leaves the block unchanged.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

struct SynthTables;
struct Instrument;

void* createEqualiser();
void processEqualiser(void* instance, const SynthTables& tables, const Instrument& instrument,
               StereoBuffer buffer, uint32_t frames);
