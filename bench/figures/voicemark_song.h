// The "voicemark" song: the densest load the engine is built for. Thirty-two
// instruments each hold sixteen voices of ten unison pairs with drive,
// detune, spread, band-passed noise and both voice filters, and no effects,
// for thirty seconds; then they are released.
#pragma once
#include <cstdint>
#include <vector>

const uint32_t VOICEMARK_SECONDS = 30;

// The song image, the same bytes every time.
std::vector<uint8_t> buildVoicemarkImage();
