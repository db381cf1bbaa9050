// Every lane kernel of the table, for the one target of the file that
// includes this: it defines LANE_KERNELS_FOR_AVX2 or LANE_KERNELS_FOR_AVX512
// first, or neither for code the whole build targets (plain, SSE2, the
// WebAssembly modules). The headers the kernels use come first, outside
// the target, so their shared inline code stays plain; the kernels follow
// under the target attribute, with internal linkage, so no code built for
// one target is merged into another's; the filling (which runs on any
// processor) comes after.
#pragma once
#include <cstdint>
#include <cstring>

#include "effects/delay_line_runs.h"
#include "effects/equaliser.h"
#include "effects/reverb.h"
#include "effects/reverb_combs.h"
#include "effects/reverb_lanes.h"
#include "song/note_event.h"
#include "support/float_mode.h"
#include "support/kernel_lanes.h"
#include "support/maths.h"
#include "support/memory.h"
#include "support/scalar_lanes.h"
#include "synth/constants.h"
#include "synth/finite_scan.h"
#include "synth/kernel_table.h"
#include "synth/stereo_buffer.h"
#include "voice/voice_filter.h"
#include "voice/voice_filter_lanes.h"
#include "wavetable/inverse_fft.h"
#include "wavetable/spectrum_drift.h"
#include "wavetable/unison_batch.h"
#include "wavetable/unison_oscillator.h"
#include "wavetable/unison_pairs.h"

// (Clang, which builds the fuzz targets, has its own form of the region.)
#if defined(LANE_KERNELS_FOR_AVX2) && defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(LANE_KERNELS_FOR_AVX512) && defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f"))), apply_to = function)
#elif defined(LANE_KERNELS_FOR_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2")
#elif defined(LANE_KERNELS_FOR_AVX512)
#pragma GCC push_options
#pragma GCC target("avx2,avx512f")
#endif

#include "effects/delay_line_kernel.h"
#include "effects/equaliser_kernel.h"
#include "effects/reverb_kernels.h"
#include "synth/event_window_kernel.h"
#include "synth/finite_scan_kernel.h"
#include "synth/mixing_kernel.h"
#include "voice/voice_filter_lanes_kernel.h"
#include "wavetable/inverse_fft_kernel.h"
#include "wavetable/spectrum_drift_kernel.h"
#include "wavetable/unison_pairs_kernel.h"

#if (defined(LANE_KERNELS_FOR_AVX2) || defined(LANE_KERNELS_FOR_AVX512)) && defined(__clang__)
#pragma clang attribute pop
#elif defined(LANE_KERNELS_FOR_AVX2) || defined(LANE_KERNELS_FOR_AVX512)
#pragma GCC pop_options
#endif

namespace {

// The voice filter passes over FilterLaneType, up to FILTER_UNITS vectors
// side by side; every other lane kernel over Lanes.
template <typename FilterLaneType, uint32_t FILTER_UNITS, typename Lanes>
void fillLaneKernels(KernelTable& t) {
    static_assert(givesKernelLanes<FilterLaneType>() && givesKernelLanes<Lanes>());
    t.filterGroup = processFilterGroupOn<FilterLaneType, FILTER_UNITS>;
    t.unisonPairs = renderUnisonPairsOn<Lanes>;
    t.unisonBatch = renderUnisonBatchOn<Lanes>;
    t.reverbStep = Lanes::WIDTH;
    t.combStretch = runCombStretchOn<Lanes>;
    t.allpassChain = runAllpassChainOn<Lanes>;
    t.reverbMix = mixReverbOutputOn<Lanes>;
    t.delayRun = runDelayOn<Lanes>;
    t.mixAdd = mixAddOn<Lanes>;
    t.channelWithinBound = channelWithinBoundOn<Lanes>;
    t.nextInWindow = nextInWindowOn<Lanes>;
    t.driftBins = driftBinsOn<Lanes>;
    t.firstLoudRun = firstLoudRunOn<Lanes>;
    t.pcm16 = convertToPcm16On<Lanes>;
}

// The stereo stages over a four-lane stereo type.
template <typename Quad>
void fillStereoKernels(KernelTable& t) {
    static_assert(givesStereoLanes<Quad>());
    t.equaliser = processEqualiserOn<Quad>;
    t.inverseFftStages = inverseFftStagesOn<Quad, Quad>;
}

}  // namespace
