/*
 * Fills the shared lookup tables once. The sine, decay and note-frequency tables come from
 * formulas. The random-sine and random tables draw from a tick-seeded generator, so they differ
 * each run, and the noise table draws from the caller's generator.
 */
#include "synth/synth_tables.h"

#include "platform/tick.h"
#include "support/maths.h"
#include "support/random.h"

void SynthTables::build(Random& random) {
    Random local = {tickCount()};
    for (uint32_t i = 0; i < TABLE_SIZE; ++i) {
        float u = float(local.next());
        randomSineTable[i] = Math::sin((u * 4.656613e-10f) * TWO_PI);
        // Entry i is i / 1024 of a full turn, so the 1024 entries span one period.
        sineTable[i] = Math::sin(((float(i) * 0.0009765625f) * 2.0f) * PI);
        expDecayTable[i] = Math::exp(-(float(i) * 0.0048828125f));
    }
    // Repeated multiplication in double, as the table has always been made.
    double frequency = 8.175798915636872;
    // Each step multiplies by one semitone's ratio, so entry 12 is about twice entry 0.
    for (uint32_t n = 0; n < NOTE_COUNT; ++n) {
        noteFrequencyTable[n] = float(frequency);
        frequency = frequency * 1.059463094359;
    }
    for (uint32_t i = 0; i < RANDOM_TABLE_SIZE; ++i) randomTable[i] = local.nextUnit();

    // (65538 u - 32766) / 32767 in the float steps the table was defined by.
    const float NOISE_A = 10923.0f;
    const float NOISE_SCALE = 3.0518509e-05f;
    for (uint32_t k = 0; k < NOISE_TABLE_SIZE; ++k) {
        float e = NOISE_A * random.nextUnit();
        float x = ((e * 2.0f) + e) * 2.0f;
        x = x - 32766.0f;
        noiseTable[k] = x * NOISE_SCALE;
    }
}
