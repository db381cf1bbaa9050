// The one synth the image and render targets load into. Its tables are built
// once; every call empties it and puts the random state back to where it was
// after the tables, so each input meets the synth as the player starts it.
#pragma once
#include "synth/synth.h"

Synth& fuzzSynth();
