#include "synth/starting_sound.h"

// Ten bytes a line, by parameter index; the named ones are set, every other
// is 0. The volume puts one instrument playing three-note chords at velocity
// 100 near -20 LUFS in the player's mix (-20.4; at gain 1 it sat at -26.4).
const uint8_t STARTING_SOUND[PARAM_COUNT] = {
    55, 0, 0, 0, 0, 0, 0, 50, 50, 0,   //  0 VOLUME 55 (gain 2), 7 OSC_VOLUME, 8 OSC_PAN centre
    50, 0, 0, 0, 100, 0, 0, 0, 0, 0,   // 10 OSC_OCTAVE as written, 14 POLYPHONY 16 voices
    0, 0, 0, 0, 0, 100, 0, 0, 0, 0,    // 25 NOISE_BANDWIDTH unfiltered, should noise be added
    0, 0, 10, 40, 70, 30, 0, 0, 0, 0,  // 32-35 envelope 1: attack, decay, sustain, release
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 40
    75, 55, 25, 0, 0, 0, 0, 0, 0, 0,   // 50-52 route 0: envelope 1, x1, oscillator volume
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 80 no effects
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 90
    0, 0, 0, 0, 0, 0, 0, 50, 50, 50,   // 100; 107-109 the equaliser flat
};
