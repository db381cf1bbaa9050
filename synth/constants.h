// The synth's fixed limits and rates, fixed when the program is built.
#pragma once
#include <cstdint>

const uint32_t MAX_INSTRUMENTS = 32;
const uint32_t VOICES_PER_INSTRUMENT = 16;
const uint32_t PARAM_COUNT = 110;
const uint32_t EFFECT_SLOTS = 10;
const uint32_t MOD_ROUTES = 10;
const uint32_t BLOCK_FRAMES = 512;
const uint32_t SAMPLE_RATE = 44100;
