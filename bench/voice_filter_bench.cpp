// Cost of one voice filter block in each mode, in ns per stereo frame:
// up to four filters run per voice, sixteen voices per instrument.
#include <benchmark/benchmark.h>

#include "support/float_mode.h"
#include "support/memory.h"
#include "synth/constants.h"
#include "synth/synth_tables.h"
#include "voice/voice_filter.h"

namespace {

struct FilterBench {
    alignas(16) float left[BLOCK_FRAMES];
    alignas(16) float right[BLOCK_FRAMES];
    VoiceFilter* filter;

    explicit FilterBench(int32_t mode) {
        static SynthTables tables{};
        tables.sampleRate = SAMPLE_RATE;
        filter = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
        filter->setup(tables, 0.5f, 0.5f, mode);
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            left[i] = (i & 64) ? 0.25f : -0.25f;
            right[i] = (i & 32) ? 0.25f : -0.25f;
        }
    }
    ~FilterBench() { freeAligned(filter); }
};

void runFilter(benchmark::State& state, int32_t mode) {
    enableFlushToZero();
    FilterBench bench(mode);
    StereoBuffer buffer = {bench.left, bench.right};
    for (auto _ : state) {
        bench.filter->process(mode, buffer);
        benchmark::DoNotOptimize(bench.left);
        benchmark::DoNotOptimize(bench.right);
        benchmark::ClobberMemory();
    }
    // Seconds per frame; printed with an SI prefix (n = ns).
    state.counters["per_frame"] = benchmark::Counter(
        double(BLOCK_FRAMES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VoiceFilterLowpass(benchmark::State& state) { runFilter(state, FILTER_LOWPASS); }
void BM_VoiceFilterHighpass(benchmark::State& state) { runFilter(state, FILTER_HIGHPASS); }

}  // namespace

BENCHMARK(BM_VoiceFilterLowpass);
BENCHMARK(BM_VoiceFilterHighpass);
