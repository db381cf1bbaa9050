#include "figures/voicemark_song.h"

#include "synth/constants.h"
#include "synth/param_id.h"

namespace {

const uint16_t TEMPO = 120;  // a row lasts an eighth of a second
const uint32_t RELEASE_ROW = VOICEMARK_SECONDS * 8;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Parameter bytes of every instrument; each one differs a little in its
// corners so that no two run identical arithmetic.
void setParams(uint8_t* p, uint32_t slot) {
    p[VOLUME] = 20;
    p[SPECTRUM_BANDWIDTH] = 20;
    p[SPECTRUM_HARMONICS] = uint8_t(30 + slot % 8);
    p[SPECTRUM_DAMP] = 30;
    p[SPECTRUM_DRIFT] = 30;
    p[SPECTRUM_SPACING] = 25;
    p[OSC_VOLUME] = 50;
    p[OSC_PAN] = uint8_t(30 + slot % 40);
    p[PITCH_RANDOM] = 20;
    p[OSC_OCTAVE] = 50;
    p[OSC_DETUNE] = 30;
    p[POLYPHONY] = 100;        // all sixteen voices
    p[OSC_DRIVE] = 40;
    p[UNISON_COUNT] = 100;     // ten pairs
    p[UNISON_SPREAD] = 40;
    p[NOISE_AMOUNT] = 30;
    p[NOISE_FREQUENCY] = 50;
    p[NOISE_BANDWIDTH] = 20;   // below 99: band-passed
    p[LP_ON] = 100;
    p[LP_CUTOFF] = uint8_t(50 + slot % 30);
    p[LP_RESONANCE] = 40;
    p[HP_ON] = 100;
    p[HP_CUTOFF] = uint8_t(5 + slot % 10);
    p[HP_RESONANCE] = 20;
    p[ENV1_SUSTAIN] = 100;
    p[ENV1_RELEASE] = 20;
}

}  // namespace

std::vector<uint8_t> buildVoicemarkImage() {
    const uint32_t instruments = MAX_INSTRUMENTS;
    const uint32_t events = 2 * VOICES_PER_INSTRUMENT;  // every note on, then off
    std::vector<uint8_t> out;
    put16(out, instruments);
    put16(out, TEMPO);
    for (uint32_t i = 0; i < instruments; ++i) put16(out, events);
    out.insert(out.end(), {'I', 'N', 'S', 'T'});
    for (uint32_t i = 0; i < instruments; ++i) {
        uint8_t params[PARAM_COUNT] = {};
        setParams(params, i);
        out.insert(out.end(), params, params + PARAM_COUNT);
    }
    out.insert(out.end(), {'S', 'O', 'N', 'G'});
    for (uint32_t i = 0; i < instruments; ++i) {
        // Row deltas: sixteen notes at row 0, their releases at one row.
        for (uint32_t e = 0; e < events; ++e) put16(out, e == VOICES_PER_INSTRUMENT ? RELEASE_ROW : 0);
        for (uint32_t e = 0; e < events; ++e) {
            out.push_back(uint8_t(36 + (i % 12) + 3 * (e % VOICES_PER_INSTRUMENT)));
        }
        for (uint32_t e = 0; e < events; ++e) out.push_back(e < VOICES_PER_INSTRUMENT ? 100 : 0);
    }
    out.insert(out.end(), {'E', 'N', 'D', 'S'});
    return out;
}
