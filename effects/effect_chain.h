// The per-instrument chain of ten effect slots. The kind each slot holds is
// read from the parameters every block: instances are created lazily,
// replaced on a change of kind and dropped when the kind becomes 0. The slots
// are brought up to date before the block is rendered, in slot order, so the
// generator's draws never depend on which thread renders the instrument. A
// slot that runs away (its output goes non-finite, or passes the runaway
// bound while much louder than its input) passes its input on and is reset.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

struct Random;
struct SynthTables;
struct Instrument;

// round(10 v) of the slot's kind parameter; 8 and above mean no effect.
int32_t wantedEffectKind(float v);
// Creates, replaces and drops instances to match the kind parameters.
void updateEffectSlots(Random& random, Instrument& instrument);
// Whether updateEffectSlots would leave every slot as it is (and so draw
// nothing) for as long as the kind parameters stay as they are.
bool effectSlotsSettled(const Instrument& instrument);
// Runs the block through every slot that holds an instance of its kind.
void runEffectChain(const SynthTables& tables, Instrument& instrument, StereoBuffer buffer);
// Returns every instance the slots hold to the state its creation left it in,
// in place: drops every tail and every burst taken in. Allocates nothing.
void resetEffectSlots(Instrument& instrument);
// Destroys every instance the slots still hold and empties them.
void destroyEffectSlots(Instrument& instrument);
