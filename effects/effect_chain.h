// The per-instrument chain of ten effect slots. The kind each slot holds is
// read from the parameters every block: instances are created lazily,
// replaced on a change of kind and dropped when the kind becomes 0. The slots
// are brought up to date before the block is rendered, in slot order, so the
// generator's draws never depend on which thread renders the instrument.
// The chain reports what it saw to the instrument, which judges what it hands
// to the mix; a slot is judged on its own only where its loop cannot fade
// (it is reset before it clips). A stage that merely amplifies, even past the
// bound, is left alone when later stages bring the level back.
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
// What the containment saw while the chain ran.
struct ChainVerdict {
    bool nonFinite;       // a slot's output went infinite or NaN; the chain stopped there
    bool overBound;       // what the chain hands on passes the bound
    int32_t blamedSlot;   // the slot that grew its input the most past the bound; -1: none
    int32_t blamedKind;
    float blamedGain;     // its output's peak over its input's
};

// Runs the block through every slot that holds an instance of its kind.
// `inputOverBound` says whether the block passes the bound as it comes in.
ChainVerdict runEffectChain(const SynthTables& tables, Instrument& instrument, StereoBuffer buffer,
                            bool inputOverBound);
// Returns every instance the slots hold to the state its creation left it in,
// in place: drops every tail and every burst taken in. Allocates nothing.
void resetEffectSlots(Instrument& instrument);
// Destroys every instance the slots still hold and empties them.
void destroyEffectSlots(Instrument& instrument);
