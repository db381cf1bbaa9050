#include "voice/voice_filter_lanes.h"

#include <cmath>

#include "support/float_mode.h"
#include "voice/voice_filter.h"

bool filterCoefficientsFinite(const VoiceFilter& f, int32_t mode) {
    if (mode == FILTER_LOWPASS) {
        return std::isfinite(f.lpK) && std::isfinite(f.lpP) && std::isfinite(f.lpR);
    }
    return std::isfinite(f.hpA1) && std::isfinite(f.hpA2) && std::isfinite(f.hpB0) &&
           std::isfinite(f.hpB1) && std::isfinite(f.hpB2);
}

// Stores one voice's two lanes of each field and clears the state as the
// single-voice filter does when any of it is not finite.
static void storeGroupedState(VoiceFilter& f, int32_t mode, const float* const* fields) {
    // The single-voice filter's check sums x - x over every lane: 0 exactly
    // when all are finite. Its idle lanes 2 and 3 start at zero and stay
    // finite unless a coefficient is not.
    bool finite = filterCoefficientsFinite(f, mode);
    uint32_t count = mode == FILTER_LOWPASS ? LOWPASS_FIELDS : HIGHPASS_FIELDS;
    for (uint32_t n = 0; n < count; ++n) {
        finite = finite && std::isfinite(fields[n][0]) && std::isfinite(fields[n][1]);
    }
    FilterLanes VoiceFilter::*const* targets = mode == FILTER_LOWPASS ? LOWPASS_STATE : HIGHPASS_STATE;
    for (uint32_t n = 0; n < count; ++n) {
        // Settled, a decaying state stops at zero where no flush-to-zero
        // mode stops it.
        f.*targets[n] = finite ? FilterLanes{{settleTiny(fields[n][0]), settleTiny(fields[n][1]), 0.0f, 0.0f}}
                               : FilterLanes{};
    }
}

void handBackGroupedState(VoiceFilter* const* filters, uint32_t count, int32_t mode, const float* lanes,
                          uint32_t stride) {
    const uint32_t fields = mode == FILTER_LOWPASS ? LOWPASS_FIELDS : HIGHPASS_FIELDS;
    for (uint32_t v = 0; v < count; ++v) {
        const float* voiceFields[LOWPASS_FIELDS];
        for (uint32_t n = 0; n < fields; ++n) voiceFields[n] = lanes + n * stride + 2 * v;
        storeGroupedState(*filters[v], mode, voiceFields);
    }
}

FilterLaneVoices laneVoices(const FilterGroup& g, uint32_t first, uint32_t count, uint32_t slots,
                            IdleLanes idle) {
    FilterLaneVoices v;
    v.count = count;
    for (uint32_t n = 0; n < slots; ++n) {
        const bool sounding = n < count;
        v.lowpass[n] = sounding && g.runsLowpass ? g.lowpass[first + n] : idle.filter;
        v.highpass[n] = sounding && g.runsHighpass ? g.highpass[first + n] : idle.filter;
        v.left[n] = sounding ? g.left[first + n] : idle.block;
        v.right[n] = sounding ? g.right[first + n] : idle.block;
    }
    return v;
}
