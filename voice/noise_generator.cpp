// Band-passed noise for one voice: two read positions in the shared noise
// table (left and right read different stretches), a gain set once per
// block and an optional band made of a highpass and a lowpass.
#include "voice/noise_generator.h"

#include "platform/tick.h"
#include "support/maths.h"
#include "support/memory.h"
#include "support/random.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"
#include "voice/mod_matrix.h"
#include "voice/voice_filter.h"

// Start positions lie in the first half of the table.
static const uint32_t SEED_INDEX_MASK = 0x7FFF;
// Bandwidth bytes 0 to 99 switch the band-pass on.
static const float BANDWIDTH_FILTER_LIMIT = 0.99f;
static const float BAND_EDGE_RESONANCE = 0.05f;
// Gains at or below this are silent and leave the read positions alone.
static const float AUDIBLE_AMOUNT = 0.01f;

void NoiseGenerator::seed() {
    Random local = {tickCount()};
    indexLeft = local.next() & SEED_INDEX_MASK;
    indexRight = local.next() & SEED_INDEX_MASK;
    amount = 0.0f;
    filterOn = 0;
}

void NoiseGenerator::setup(const SynthTables& tables, const Instrument& instrument, const ModMatrix& mod,
                           float velocityScale) {
    const float* params = instrument.params;
    const float frequency = params[NOISE_FREQUENCY];
    const float bandwidth = params[NOISE_BANDWIDTH];
    filterOn = bandwidth < BANDWIDTH_FILTER_LIMIT;
    amount = mod.product(TARGET_NOISE_AMOUNT) * (params[NOISE_AMOUNT] * velocityScale);
    if (filterOn && amount > 0.0f) {
        highpass->setup(tables, frequency - bandwidth, BAND_EDGE_RESONANCE, FILTER_HIGHPASS);
        lowpass->setup(tables, frequency + bandwidth, BAND_EDGE_RESONANCE, FILTER_LOWPASS);
    }
}

// Copies BLOCK_FRAMES scaled table values from index on, wrapping at the
// table's end, in runs that the compiler can vectorise.
static void readNoise(const float* __restrict table, uint32_t& index, float* __restrict out, float gain) {
    uint32_t written = 0;
    while (written < BLOCK_FRAMES) {
        uint32_t run = Math::min(BLOCK_FRAMES - written, NOISE_TABLE_SIZE - index);
        const float* source = table + index;
        float* destination = out + written;
        for (uint32_t i = 0; i < run; ++i) destination[i] = source[i] * gain;
        written += run;
        index += run;
        if (index >= NOISE_TABLE_SIZE) index = 0;
    }
}

bool NoiseGenerator::read(const SynthTables& tables, StereoBuffer buffer) {
    if (amount > AUDIBLE_AMOUNT) {
        readNoise(tables.noiseTable, indexLeft, buffer.left, amount);
        readNoise(tables.noiseTable, indexRight, buffer.right, amount);
        return true;
    }
    zeroMemory(buffer.left, BLOCK_FRAMES * sizeof(float));
    zeroMemory(buffer.right, BLOCK_FRAMES * sizeof(float));
    return false;
}

bool NoiseGenerator::banded() const { return amount > AUDIBLE_AMOUNT && filterOn; }

bool NoiseGenerator::render(const SynthTables& tables, StereoBuffer buffer) {
    bool sounding = read(tables, buffer);
    if (banded()) {
        lowpass->process(FILTER_LOWPASS, buffer);
        highpass->process(FILTER_HIGHPASS, buffer);
    }
    return sounding;
}
