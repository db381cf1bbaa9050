// Cost of the wavetable oscillator in ns per frame: one block of the unison
// oscillator with 1 and with 10 pairs, and one full table rebuild (spectrum
// without the cache, drift, transform, normalisation), which serves four
// blocks of 512 frames.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/tick.h"
#include "support/random.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

namespace {

// Each rebuild is credited with the frames its table serves, so its per-frame figure compares with
// the render benchmarks'.
const uint32_t FRAMES_PER_REBUILD = 4 * BLOCK_FRAMES;

// Builds the shared tables once, on first call, from a pinned clock and a generator seeded with 1,
// so every benchmark in the process reads the same tables.
const SynthTables& benchTables() {
    static SynthTables* tables = [] {
        static SynthTables built;
        pinTickCount(4242);
        Random random = {1};
        built.build(random);
        built.sampleRate = SAMPLE_RATE;
        return &built;
    }();
    return *tables;
}

// A heap voice with mid-range spectrum and oscillator settings whose wavetable is already built,
// so rendering can start at once.
struct BenchVoice {
    std::unique_ptr<Voice> voice{new Voice()};
    float params[PARAM_COUNT] = {};
    alignas(16) float left[BLOCK_FRAMES] = {};
    alignas(16) float right[BLOCK_FRAMES] = {};

    BenchVoice() {
        params[SPECTRUM_BANDWIDTH] = 0.3f;
        params[SPECTRUM_HARMONICS] = 0.6f;
        params[SPECTRUM_DAMP] = 0.4f;
        params[SPECTRUM_DRIFT] = 0.3f;
        params[SPECTRUM_SPACING] = 0.25f;
        params[OSC_VOLUME] = 0.5f;
        params[OSC_PAN] = 0.5f;
        params[OSC_OCTAVE] = 0.5f;
        params[OSC_DETUNE] = 0.3f;
        params[OSC_DRIVE] = 0.1f;
        params[UNISON_SPREAD] = 0.4f;
        voice->frequency = 220.0f;
        UnisonOscillator& osc = voice->oscillator;
        osc.reset();
        // The spectrum must exist before its drifted copy is turned into the wavetable.
        osc.buildSpectrum(benchTables(), params, voice->mod);
        osc.buildWavetable(osc.driftSpectrum(benchTables(), params));
    }
};

// unisonCount is the normalised UNISON_COUNT value; the two callers pass its ends, 0 and 1.
void renderBlock(benchmark::State& state, float unisonCount) {
    auto bench = std::make_unique<BenchVoice>();
    bench->params[UNISON_COUNT] = unisonCount;
    const SynthTables& tables = benchTables();
    for (auto _ : state) {
        bool sounded = bench->voice->oscillator.render(tables, bench->params, *bench->voice, 0.5f,
                                                        {bench->left, bench->right});
        // Keeps the compiler from dropping the call or its writes to the buffers.
        benchmark::DoNotOptimize(sounded);
        benchmark::ClobberMemory();
    }
    // The frames rendered, as a rate and then inverted, give seconds per frame.
    state.counters["ns_per_frame"] = benchmark::Counter(
        double(state.iterations()) * BLOCK_FRAMES,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UnisonRenderOnePair(benchmark::State& state) { renderBlock(state, 0.0f); }
void BM_UnisonRenderTenPairs(benchmark::State& state) { renderBlock(state, 1.0f); }

void BM_WavetableRebuild(benchmark::State& state) {
    auto bench = std::make_unique<BenchVoice>();
    const SynthTables& tables = benchTables();
    UnisonOscillator& osc = bench->voice->oscillator;
    for (auto _ : state) {
        osc.cachedHarmonics = 0;  // miss the cache every time
        osc.buildSpectrum(tables, bench->params, bench->voice->mod);
        osc.buildWavetable(osc.driftSpectrum(tables, bench->params));
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        double(state.iterations()) * FRAMES_PER_REBUILD,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_UnisonRenderOnePair);
BENCHMARK(BM_UnisonRenderTenPairs);
BENCHMARK(BM_WavetableRebuild);
