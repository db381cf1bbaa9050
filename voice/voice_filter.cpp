// The voice filters: a four-stage ladder lowpass whose resonance feeds the
// unclipped stage-4 output back, with a cubic soft clip on the output only,
// and a direct-form-I biquad highpass. Left and right run as lanes 0 and 1
// of four scalar lanes: this one-voice form is the model the kernel table's
// filter passes (voice/voice_filter_lanes_kernel.h) are held to.
#include "voice/voice_filter.h"

#include "support/four_scalar_lanes.h"
#include "support/maths.h"
#include "synth/constants.h"
#include "synth/synth_tables.h"
#include "voice/voice_filter_chain.h"

static const float MIN_CORNER_HZ = 30.0f;
static const float LOWPASS_CORNER_RANGE_HZ = 20000.0f;
static const float HIGHPASS_CORNER_RANGE_HZ = 10000.0f;
// Tunes how fast the ladder's feedback rises as the corner falls.
static const float LOWPASS_FEEDBACK_CURVE = 1.386249f;
static const float E = 2.7182817f;
// The common logarithm of 2, in the highpass bandwidth term.
static const float LOG10_TWO = 0.30103f;

float filterCornerHz(float cutoff, int32_t mode) {
    const float c = Math::clamp(0.0f, cutoff, 1.0f);
    return ((c * c) * (mode == FILTER_LOWPASS ? LOWPASS_CORNER_RANGE_HZ : HIGHPASS_CORNER_RANGE_HZ)) + MIN_CORNER_HZ;
}

float filterResonance(float resonance) { return Math::clamp(0.0f, resonance, MAX_RESONANCE); }

void VoiceFilter::setup(const SynthTables& tables, float cutoff, float resonance, int32_t mode) {
    const float sampleRate = float(tables.sampleRate);
    const float q = filterResonance(resonance);
    if (mode == FILTER_LOWPASS) {
        const float f = (filterCornerHz(cutoff, mode) * 2.0f) / sampleRate;
        lpK = ((3.6f * f) - ((1.6f * f) * f)) - 1.0f;
        lpP = (lpK + 1.0f) * 0.5f;
        lpR = q * Math::pow(E, (1.0f - lpP) * LOWPASS_FEEDBACK_CURVE);
    } else {
        const float w = (filterCornerHz(cutoff, mode) * TWO_PI) / sampleRate;
        float sn, cs;
        Math::sinCos(w, &sn, &cs);
        const float alpha = sn * Math::sinh(((((LOG10_TWO * 0.5f) * (1.0f - q)) * w) / sn));
        const float inverseA0 = 1.0f / (1.0f + alpha);
        hpA1 = (-2.0f * cs) * inverseA0;
        hpA2 = (1.0f - alpha) * inverseA0;
        hpB0 = ((1.0f + cs) * 0.5f) * inverseA0;
        hpB2 = hpB0;
        hpB1 = -(1.0f + cs) * inverseA0;
    }
}

namespace {

// The block through one stage of the chain every form runs, its state
// loaded from the record and stored back (field by field through the state
// tables, unrolled so that the chain stays in registers).
template <typename Lanes, bool LOWPASS>
void stageBlock(VoiceFilter& f, float* __restrict left, float* __restrict right) {
    FilterChain<Lanes> c = {};
    if (LOWPASS) {
        c.k = Lanes::splat(f.lpK);
        c.p = Lanes::splat(f.lpP);
        c.r = Lanes::splat(f.lpR);
        #pragma GCC unroll 8
        for (uint32_t n = 0; n < LOWPASS_FIELDS; ++n) {
            c.*LOWPASS_CHAIN_STATE<Lanes>[n] = Lanes::load((f.*LOWPASS_STATE[n]).lane);
        }
    } else {
        c.a1 = Lanes::splat(f.hpA1);
        c.a2 = Lanes::splat(f.hpA2);
        c.b0 = Lanes::splat(f.hpB0);
        c.b1 = Lanes::splat(f.hpB1);
        c.b2 = Lanes::splat(f.hpB2);
        #pragma GCC unroll 8
        for (uint32_t n = 0; n < HIGHPASS_FIELDS; ++n) {
            c.*HIGHPASS_CHAIN_STATE<Lanes>[n] = Lanes::load((f.*HIGHPASS_STATE[n]).lane);
        }
    }
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        const Lanes out = c.template step<LOWPASS, !LOWPASS>(Lanes::pair(left[i], right[i]));
        left[i] = out.lane0();
        right[i] = out.lane1();
    }
    if (LOWPASS) {
        #pragma GCC unroll 8
        for (uint32_t n = 0; n < LOWPASS_FIELDS; ++n) {
            Lanes::store((f.*LOWPASS_STATE[n]).lane, c.*LOWPASS_CHAIN_STATE<Lanes>[n]);
        }
    } else {
        #pragma GCC unroll 8
        for (uint32_t n = 0; n < HIGHPASS_FIELDS; ++n) {
            Lanes::store((f.*HIGHPASS_STATE[n]).lane, c.*HIGHPASS_CHAIN_STATE<Lanes>[n]);
        }
    }
}

// x - x is 0 for every finite x and NaN for infinities and NaNs.
bool allFinite(const VoiceFilter& f, FilterLanes VoiceFilter::*const* fields, uint32_t count) {
    float sum = 0.0f;
    for (uint32_t n = 0; n < count; ++n) {
        const FilterLanes& field = f.*fields[n];
        for (int i = 0; i < 4; ++i) sum = sum + (field.lane[i] - field.lane[i]);
    }
    return sum == 0.0f;
}

// A ladder driven hard enough at high resonance runs away to infinity and
// then NaN; since state carries over from note to note, one such note would
// silence the voice for good. Clearing non-finite state lets the next block
// start clean; finite state is never touched.
void clearStateIfNotFinite(VoiceFilter& f, int32_t mode) {
    if (mode == FILTER_LOWPASS) {
        if (allFinite(f, LOWPASS_STATE, LOWPASS_FIELDS)) return;
        for (FilterLanes VoiceFilter::*field : LOWPASS_STATE) f.*field = FilterLanes{};
    } else {
        if (allFinite(f, HIGHPASS_STATE, HIGHPASS_FIELDS)) return;
        for (FilterLanes VoiceFilter::*field : HIGHPASS_STATE) f.*field = FilterLanes{};
    }
}

template <typename Lanes>
void processBlock(VoiceFilter& f, int32_t mode, StereoBuffer buffer) {
    if (mode == FILTER_LOWPASS) {
        stageBlock<Lanes, true>(f, buffer.left, buffer.right);
    } else {
        stageBlock<Lanes, false>(f, buffer.left, buffer.right);
    }
    clearStateIfNotFinite(f, mode);
}

}  // namespace

void VoiceFilter::process(int32_t mode, StereoBuffer buffer) {
    processBlock<FourScalarLanes>(*this, mode, buffer);
}
