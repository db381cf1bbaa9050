// The built-in starting sound, the instrument a source gets from
// "instrument NAME from init" and the plugin loads by default: a plain sine
// at the written pitch, centred, on all 16 voices, with envelope 1 routed to
// the oscillator volume (a short attack, a gentle decay to 70 % and a short
// release), at twice unity volume so that chords sit near -20 LUFS. No noise, filters or effects; the equaliser's bands sit at 50
// (unchanged) so that adding an equaliser starts from a flat one.
//
//   STARTING_SOUND[param]   110 bytes, indexed by ParamId
#pragma once
#include <cstdint>

#include "synth/constants.h"

extern const uint8_t STARTING_SOUND[PARAM_COUNT];
