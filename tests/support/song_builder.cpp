#include "support/song_builder.h"

#include <cstring>

#include "synth/param_id.h"

static void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

ImageInstrument audibleInstrument() {
    ImageInstrument i;
    i.params[VOLUME] = 50;
    i.params[OSC_VOLUME] = 50;
    i.params[OSC_PAN] = 50;
    i.params[OSC_OCTAVE] = 50;
    i.params[SPECTRUM_HARMONICS] = 20;
    i.params[SPECTRUM_SPACING] = 25;
    i.params[NOISE_BANDWIDTH] = 100;
    i.params[POLYPHONY] = 100;
    i.params[ENV1_SUSTAIN] = 100;
    i.params[ENV1_RELEASE] = 10;
    i.params[ROUTE0_SOURCE] = 75;  // envelope 1
    i.params[ROUTE0_AMOUNT] = 55;  // amount 1
    i.params[ROUTE0_TARGET] = 25;  // oscillator volume
    return i;
}

std::vector<uint8_t> buildSongImage(uint16_t tempo, const std::vector<ImageInstrument>& instruments) {
    std::vector<uint8_t> out;
    put16(out, uint32_t(instruments.size()));
    put16(out, tempo);
    for (const ImageInstrument& i : instruments) put16(out, uint32_t(i.events.size()));
    out.insert(out.end(), {'I', 'N', 'S', 'T'});
    for (const ImageInstrument& i : instruments) out.insert(out.end(), i.params, i.params + 110);
    out.insert(out.end(), {'S', 'O', 'N', 'G'});
    for (const ImageInstrument& i : instruments) {
        uint32_t previous = 0;
        for (const ImageEvent& e : i.events) {
            put16(out, e.row - previous);
            previous = e.row;
        }
        for (const ImageEvent& e : i.events) out.push_back(e.note);
        for (const ImageEvent& e : i.events) out.push_back(e.velocity);
    }
    out.insert(out.end(), {'E', 'N', 'D', 'S'});
    return out;
}
