/*
 * Helpers that build test songs: a starting instrument whose parameter bytes make it audible, and
 * a writer that turns a tempo and instruments into image bytes.
 */
#include "support/song_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "synth/param_id.h"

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
    // The trailing notes give what each route byte selects, and only for these three bytes.
    i.params[ROUTE0_SOURCE] = 75;  // envelope 1
    i.params[ROUTE0_AMOUNT] = 55;  // amount 1
    i.params[ROUTE0_TARGET] = 25;  // oscillator volume
    return i;
}

std::vector<uint8_t> buildSongImage(uint16_t tempo, const std::vector<ImageInstrument>& instruments) {
    SongImageFile file;
    file.tempo = tempo;
    file.instruments = instruments;
    std::vector<uint8_t> bytes;
    std::string error;
    // ADD_FAILURE marks the test as failed but lets it go on, so the caller still gets a vector
    // back.
    if (!file.write(bytes, error)) ADD_FAILURE() << "the test song does not fit the format: " << error;
    return bytes;
}
