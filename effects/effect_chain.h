// The per-instrument chain of ten effect slots. The kind each slot holds is
// read from the parameters every block: instances are created lazily,
// replaced on a change of kind and dropped when the kind becomes 0. A slot
// whose output goes non-finite passes its input on and is reset.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

struct SynthTables;
struct Instrument;

// round(10 v) of the slot's kind parameter; 8 and above mean no effect.
int32_t wantedEffectKind(float v);
void runEffectChain(const SynthTables& tables, Instrument& instrument, StereoBuffer buffer);
// Destroys every instance the slots still hold and empties them.
void destroyEffectSlots(Instrument& instrument);
