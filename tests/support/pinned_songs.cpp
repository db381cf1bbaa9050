#include "support/pinned_songs.h"

#include "synth/param_id.h"

namespace {

// Route bytes: sources by round(4v), targets by round(16v).
enum SourceByte : uint8_t { FROM_LFO1 = 25, FROM_LFO2 = 50, FROM_ENV1 = 75, FROM_ENV2 = 100 };
enum TargetByte : uint8_t {
    TO_SPECTRUM_BANDWIDTH = 6,
    TO_SPECTRUM_DAMP = 12,
    TO_SPECTRUM_HARMONICS = 19,
    TO_OSC_VOLUME = 25,
    TO_OSC_FREQUENCY = 31,
    TO_OSC_DETUNE = 44,
    TO_UNISON_SPREAD = 50,
    TO_OSC_DRIVE = 56,
    TO_NOISE_AMOUNT = 62,
    TO_LP_CUTOFF = 69,
    TO_LP_RESONANCE = 75,
    TO_HP_CUTOFF = 81,
    TO_HP_RESONANCE = 87,
    TO_ENV1_DECAY = 94,
    TO_ENV2_DECAY = 100,
};
// Effect kind bytes, round(10v).
enum KindByte : uint8_t {
    DISTORTION = 10,
    DELAY = 20,
    CHORUS = 30,
    FLANGER = 40,
    REVERB = 50,
    FORMANT = 60,
    EQUALISER = 70,
};

void route(ImageInstrument& i, int n, uint8_t source, uint8_t amount, uint8_t target) {
    i.params[ROUTE0_SOURCE + 3 * n] = source;
    i.params[ROUTE0_AMOUNT + 3 * n] = amount;
    i.params[ROUTE0_TARGET + 3 * n] = target;
}

// Every voice stage at once: drifting spectrum, unison, glide, band noise,
// both filters, both envelopes and LFOs, ten routes, two voices for three
// notes (the third steals).
std::vector<ImageInstrument> leadSong() {
    ImageInstrument i;
    const uint8_t p[PARAM_COUNT] = {
        45, 0,  30, 30, 40, 20, 0,   60, 35, 30,   // volume .. pitch random
        50, 20, 25, 0,  7,  10, 30,  40, 25, 0,    // octave .. reserved
        0,  0,  0,  20, 40, 20, 100, 60, 40, 100,  // reserved .. hp on
        10, 30, 20, 40, 60, 30, 40,  10, 30, 50,   // hp .. env2 sustain
        40, 60, 60, 50, 10, 0,  40,  60, 30, 100,  // env2 release .. lfo2 retrigger
    };
    for (int n = 0; n < 50; ++n) i.params[n] = p[n];
    route(i, 0, FROM_ENV1, 55, TO_OSC_VOLUME);
    route(i, 1, FROM_LFO1, 58, TO_LP_CUTOFF);
    route(i, 2, FROM_ENV2, 57, TO_SPECTRUM_HARMONICS);
    route(i, 3, FROM_LFO2, 56, TO_OSC_FREQUENCY);
    route(i, 4, FROM_ENV1, 60, TO_NOISE_AMOUNT);
    route(i, 5, FROM_LFO1, 54, TO_HP_CUTOFF);
    route(i, 6, FROM_ENV2, 56, TO_SPECTRUM_BANDWIDTH);
    route(i, 7, FROM_LFO2, 57, TO_OSC_DETUNE);
    route(i, 8, FROM_ENV1, 56, TO_UNISON_SPREAD);
    route(i, 9, FROM_LFO1, 56, TO_OSC_DRIVE);
    i.events = {{0, 60, 100}, {2, 64, 80}, {4, 67, 120}, {6, 60, 0},   {8, 72, 90},
                {10, 64, 0},  {10, 67, 0}, {10, 72, 0},  {12, 48, 70}, {14, 48, 0}};
    return {i};
}

// The other modes: a fixed frequency, ten unison pairs and plain noise on
// one instrument; random-step LFOs, the other filter targets and a full
// house of voices on the second.
std::vector<ImageInstrument> bassAndBellsSong() {
    ImageInstrument bass = audibleInstrument();
    bass.params[VOLUME] = 51;
    bass.params[OSC_FIXED_FREQUENCY] = 30;
    bass.params[UNISON_COUNT] = 100;
    bass.params[UNISON_SPREAD] = 60;
    bass.params[NOISE_AMOUNT] = 30;
    bass.params[LFO1_RATE] = 70;
    bass.params[LFO1_DEPTH] = 80;
    bass.params[LFO1_SHAPE] = 50;  // falling ramp
    bass.params[LFO1_RETRIGGER] = 100;
    bass.params[LFO2_RATE] = 30;
    bass.params[LFO2_DEPTH] = 70;
    bass.params[LFO2_SHAPE] = 70;  // square
    bass.params[ENV2_ATTACK] = 30;
    bass.params[ENV2_DECAY] = 50;
    bass.params[ENV2_SUSTAIN] = 30;
    bass.params[ENV2_RELEASE] = 20;
    bass.params[ENV2_CURVE] = 80;
    bass.params[ENV1_CURVE] = 20;
    route(bass, 1, FROM_LFO1, 57, TO_OSC_VOLUME);
    route(bass, 2, FROM_LFO2, 57, TO_NOISE_AMOUNT);
    route(bass, 3, FROM_ENV2, 58, TO_ENV1_DECAY);
    route(bass, 4, FROM_ENV1, 56, TO_ENV2_DECAY);
    bass.events = {{0, 36, 110}, {6, 36, 0}, {8, 43, 90}, {13, 43, 0}};

    ImageInstrument bells = audibleInstrument();
    bells.params[VOLUME] = 11;
    bells.params[OSC_OCTAVE] = 25;
    bells.params[OSC_PAN] = 80;
    bells.params[OSC_DETUNE] = 40;
    bells.params[SPECTRUM_HARMONICS] = 100;
    bells.params[SPECTRUM_SPACING] = 40;
    bells.params[SPECTRUM_DAMP] = 20;
    bells.params[SPECTRUM_DRIFT] = 60;
    bells.params[LP_ON] = 51;
    bells.params[LP_CUTOFF] = 40;
    bells.params[LP_RESONANCE] = 70;
    bells.params[HP_ON] = 51;
    bells.params[HP_CUTOFF] = 20;
    bells.params[HP_RESONANCE] = 60;
    bells.params[ENV1_ATTACK] = 5;
    bells.params[ENV1_DECAY] = 30;
    bells.params[ENV1_SUSTAIN] = 40;
    bells.params[ENV1_RELEASE] = 40;
    bells.params[LFO1_RATE] = 90;
    bells.params[LFO1_DEPTH] = 60;
    bells.params[LFO1_SHAPE] = 90;  // random steps
    bells.params[LFO2_RATE] = 80;
    bells.params[LFO2_DEPTH] = 50;
    bells.params[LFO2_SHAPE] = 100;  // random steps
    bells.params[LFO2_RETRIGGER] = 100;
    route(bells, 1, FROM_ENV1, 57, TO_SPECTRUM_DAMP);
    route(bells, 2, FROM_LFO1, 56, TO_LP_RESONANCE);
    route(bells, 3, FROM_LFO2, 56, TO_HP_RESONANCE);
    route(bells, 4, FROM_LFO2, 54, TO_LP_CUTOFF);
    // Eighteen notes at once: the last two find every voice busy.
    for (uint8_t n = 0; n < 18; ++n)
        bells.events.push_back({uint32_t(n / 3), uint8_t(60 + 2 * n), 100});
    for (uint8_t n = 0; n < 18; ++n) bells.events.push_back({10, uint8_t(60 + 2 * n), 0});
    return {bass, bells};
}

// Short plucks through all seven effects, with three slots left empty.
std::vector<ImageInstrument> effectChainSong() {
    ImageInstrument i = audibleInstrument();
    i.params[VOLUME] = 28;
    i.params[ENV1_DECAY] = 30;
    i.params[ENV1_SUSTAIN] = 20;
    i.params[NOISE_AMOUNT] = 20;
    i.params[NOISE_FREQUENCY] = 60;
    i.params[NOISE_BANDWIDTH] = 30;
    const uint8_t chain[7] = {DISTORTION, DELAY, CHORUS, FLANGER, REVERB, FORMANT, EQUALISER};
    for (int n = 0; n < 7; ++n) i.params[EFFECT_KIND_0 + n] = chain[n];
    i.params[DISTORTION_AMOUNT] = 30;
    i.params[CHORUS_RATE] = 40;
    i.params[CHORUS_DEPTH] = 50;
    i.params[DELAY_TIME_LEFT] = 13;
    i.params[DELAY_TIME_RIGHT] = 17;
    i.params[DELAY_FEEDBACK] = 40;
    i.params[REVERB_ROOM_SIZE] = 50;
    i.params[REVERB_DAMPING] = 40;
    i.params[REVERB_WET] = 30;
    i.params[REVERB_WIDTH] = 60;
    i.params[FLANGER_LFO_RATE] = 1;  // slow enough for the limit to matter
    i.params[FLANGER_LFO_LIMIT] = 80;
    i.params[FLANGER_DEPTH] = 40;
    i.params[FLANGER_FEEDBACK] = 30;
    i.params[CHORUS_FEEDBACK] = 50;
    i.params[FORMANT_VOWEL] = 25;
    i.params[FORMANT_MIX] = 60;
    i.params[EQ_LOW_GAIN] = 40;
    i.params[EQ_MID_GAIN] = 70;
    i.params[EQ_HIGH_GAIN] = 55;
    i.events = {{0, 57, 100}, {1, 57, 0}, {3, 64, 90}, {4, 64, 0}, {6, 52, 110}, {7, 52, 0}};
    return {i};
}

// Each of the five vowels, in a different slot and order with other effects.
std::vector<ImageInstrument> vowelsSong() {
    std::vector<ImageInstrument> song;
    const uint8_t partner[5] = {EQUALISER, DISTORTION, REVERB, FLANGER, CHORUS};
    for (uint8_t k = 0; k < 5; ++k) {
        ImageInstrument i = audibleInstrument();
        i.params[FORMANT_VOWEL] = uint8_t(25 * k);
        i.params[FORMANT_MIX] = 80;
        i.params[EFFECT_KIND_0 + 2 * k] = FORMANT;
        i.params[EFFECT_KIND_0 + (2 * k + 3) % 10] = partner[k];
        i.params[EQ_LOW_GAIN] = 60;
        i.params[EQ_MID_GAIN] = 30;
        i.params[EQ_HIGH_GAIN] = 80;
        i.params[DISTORTION_AMOUNT] = 60;
        i.params[REVERB_ROOM_SIZE] = 80;
        i.params[REVERB_WET] = 50;
        i.params[FLANGER_LFO_RATE] = 50;
        i.params[FLANGER_DEPTH] = 70;
        i.params[FLANGER_FEEDBACK] = 60;
        i.params[CHORUS_RATE] = 70;
        i.params[CHORUS_DEPTH] = 30;
        i.params[CHORUS_FEEDBACK] = 90;
        i.events = {{uint32_t(k), uint8_t(50 + 5 * k), 100},
                    {uint32_t(k + 3), uint8_t(50 + 5 * k), 0}};
        song.push_back(i);
    }
    return song;
}

// Stages that amplify on the way and still hand the mix an ordinary level:
// a distortion past amount 1 tamed by an equaliser at gain byte 1, three
// equalisers at +10.9 dB on a quiet voice, and a formant filter whose mix
// of 2.55 makes its resonances ring far over the dry sound.
std::vector<ImageInstrument> loudOnTheWaySong() {
    ImageInstrument tamed = audibleInstrument();
    tamed.params[EFFECT_KIND_0] = DISTORTION;
    tamed.params[DISTORTION_AMOUNT] = 130;
    tamed.params[EFFECT_KIND_1] = EQUALISER;
    for (uint32_t p : {EQ_LOW_GAIN, EQ_MID_GAIN, EQ_HIGH_GAIN}) tamed.params[p] = 1;
    tamed.events = {{0, 48, 100}, {6, 48, 0}};
    ImageInstrument stacked = audibleInstrument();
    stacked.params[VOLUME] = 10;
    for (uint32_t n = 0; n < 3; ++n) stacked.params[EFFECT_KIND_0 + n] = EQUALISER;
    for (uint32_t p : {EQ_LOW_GAIN, EQ_MID_GAIN, EQ_HIGH_GAIN}) stacked.params[p] = 75;
    stacked.events = {{1, 60, 90}, {7, 60, 0}};
    ImageInstrument ringing = audibleInstrument();
    ringing.params[VOLUME] = 20;
    ringing.params[EFFECT_KIND_0] = FORMANT;
    ringing.params[FORMANT_VOWEL] = 50;
    ringing.params[FORMANT_MIX] = 255;
    ringing.events = {{2, 55, 110}, {8, 55, 0}};
    return {tamed, stacked, ringing};
}

}  // namespace

const std::vector<PinnedSong> PINNED_SONGS = {
    {"lead", leadSong, 240, 104,
     "90a2a8e1550fec0556b6f31926f2fdb7039db46ed10d31b411dca21cd9865ea5"},
    {"bass and bells", bassAndBellsSong, 240, 96,
     "37cf1d2693b544e99f6526f2612fb36a2d3df9074c8e5660a84068740f519fbb"},
    {"effect chain", effectChainSong, 240, 130,
     "fbe607eb303f851d7afc079be496c7c1702095180a1ea5c1b7b0f1fe9e9922f0"},
    {"vowels", vowelsSong, 240, 90,
     "afd30b2e56c75d132c9fe55b92534593d635e6b89029b55dc6d77aa2898ef6c4"},
    {"loud on the way", loudOnTheWaySong, 240, 90,
     "efde3dddc6c3ce4dd56c206b59f528ef5ecd27106020dee5390657119c8ab122"},
};
