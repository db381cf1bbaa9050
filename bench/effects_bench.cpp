// Each effect's process over one 512-frame block, in ns per frame, with
// mid-range settings and noise input (flush-to-zero on, as when rendering).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "effects/effect_registry.h"
#include "support/float_mode.h"
#include "support/random.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

static void benchmarkEffect(benchmark::State& state, EffectKind kind) {
    enableFlushToZero();
    // One table set serves every benchmark in the process; only its sample rate is set here,
    // before the effect is created.
    static SynthTables tables;
    tables.sampleRate = SAMPLE_RATE;
    // calloc zeroes every parameter, so any id outside the range set below stays 0 for the whole
    // benchmark.
    auto* instrument = static_cast<Instrument*>(std::calloc(1, sizeof(Instrument)));
    for (int id = DISTORTION_AMOUNT; id <= EQ_HIGH_GAIN; ++id) instrument->params[id] = 0.4f;
    instrument->params[FLANGER_DEPTH] = 1.0f;
    instrument->params[REVERB_WET] = 0.3f;
    // Fixed seeds, one for creating the instance and another for the noise, give every run the
    // same effect state and the same input.
    Random creation = {1};
    void* instance = EFFECT_KINDS[kind].create(creation, EffectReach{nullptr, EFFECT_REACH_FLOOR});

    Random random = {99};
    std::vector<float> noiseLeft(BLOCK_FRAMES), noiseRight(BLOCK_FRAMES);
    for (uint32_t n = 0; n < BLOCK_FRAMES; ++n) {
        noiseLeft[n] = random.nextUnit() - 0.5f;
        noiseRight[n] = random.nextUnit() - 0.5f;
    }
    std::vector<float> left(BLOCK_FRAMES), right(BLOCK_FRAMES);
    // Only this loop is timed: creating the effect, making the noise and destroying the effect all
    // fall outside the measurement.
    for (auto _ : state) {
        // Fresh input each block keeps the signal realistic; the two 2 KB
        // copies cost about 0.1 ns per frame.
        std::copy(noiseLeft.begin(), noiseLeft.end(), left.begin());
        std::copy(noiseRight.begin(), noiseRight.end(), right.begin());
        EFFECT_KINDS[kind].process(instance, tables, instrument->params, {left.data(), right.data()},
                                      BLOCK_FRAMES);
        benchmark::DoNotOptimize(left.data());
    }
    // The counter is 512 frames times the iterations over the elapsed seconds, inverted into
    // seconds per frame: a block taking 1 µs shows as about 1.95 ns.
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(BLOCK_FRAMES), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    destroyEffect(instance);
    std::free(instrument);
}

// One benchmark per effect kind, named after it.
BENCHMARK_CAPTURE(benchmarkEffect, Distortion, EFFECT_DISTORTION);
BENCHMARK_CAPTURE(benchmarkEffect, StereoDelay, EFFECT_DELAY);
BENCHMARK_CAPTURE(benchmarkEffect, Chorus, EFFECT_CHORUS);
BENCHMARK_CAPTURE(benchmarkEffect, Flanger, EFFECT_FLANGER);
BENCHMARK_CAPTURE(benchmarkEffect, Reverb, EFFECT_REVERB);
BENCHMARK_CAPTURE(benchmarkEffect, Formant, EFFECT_FORMANT);
BENCHMARK_CAPTURE(benchmarkEffect, Equaliser, EFFECT_EQUALISER);
