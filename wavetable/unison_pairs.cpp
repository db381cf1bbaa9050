#include "wavetable/unison_pairs.h"

#include "support/four_scalar_lanes.h"
#include "synth/constants.h"
#include "wavetable/unison_oscillator.h"

// One cycle spans table entries 0 .. 511.
static const float PHASE_TO_INDEX = 511.0f;
static const uint32_t TABLE_INDEX_MASK = WAVETABLE_SIZE - 1;
// From here on a float phase has no fraction left and subtracting 1 does
// nothing.
static const float PHASE_WHOLE = 16777216.0f;

// The phase minus as many whole cycles as bring it into (0, 1], for a phase
// above 1 after one subtraction; each subtraction of 1 is exact, so this is
// the same number repeated subtraction reaches, without looping for ever on
// a phase too large to have a fraction.
static float wrapLargePhase(float phase) {
    if (!(phase < PHASE_WHOLE)) return 1.0f;
    float whole = float(int32_t(phase));
    if (whole == phase) whole = whole - 1.0f;
    return phase - whole;
}

float wrapPhase(float phase) {
    if (phase > 1.0f) {
        phase = phase - 1.0f;
        if (phase > 1.0f) phase = wrapLargePhase(phase);
    }
    return phase;
}

// One pair over the block, the left and the right channel in lanes 0 and 1
// (the upper two lanes idle at 0).
template <typename Lanes>
static void renderOnePair(const float* __restrict table, float* __restrict outLeft,
                          float* __restrict outRight, float* phases, float stepLeft,
                          float stepRight, float drive, float leftGain, float rightGain) {
    const Lanes one = Lanes::splat(1.0f);
    const Lanes minusOne = Lanes::splat(-1.0f);
    const Lanes toIndex = Lanes::splat(PHASE_TO_INDEX);
    const Lanes driveGain = Lanes::splat(drive);
    const Lanes gains = Lanes::pair(leftGain, rightGain);
    const Lanes steps = Lanes::pair(stepLeft, stepRight);
    Lanes phase = Lanes::pair(phases[0], phases[1]);
    for (uint32_t t = 0; t < BLOCK_FRAMES; ++t) {
        int32_t nearestLeft, nearestRight;
        Lanes::roundPairToInt(phase * toIndex, &nearestLeft, &nearestRight);
        uint32_t indexLeft = uint32_t(nearestLeft) & TABLE_INDEX_MASK;
        uint32_t indexRight = uint32_t(nearestRight) & TABLE_INDEX_MASK;
        Lanes sample = Lanes::pair(table[2 * indexLeft], table[2 * indexRight]);
        // The minimum with 1, then the maximum with -1; an unordered lane
        // gives the bound, so NaN comes out as +1.
        sample = lanesMax(lanesMin(sample * driveGain, one), minusOne) * gains;
        const Lanes out = Lanes::pair(outLeft[t], outRight[t]) + sample;
        outLeft[t] = out.lane0();
        outRight[t] = out.lane1();

        phase = steps + phase;
        if (anyGreater(phase, one)) {
            // Subtracting 0 leaves the other lane exactly as it was.
            phase = phase - whereGreater(phase, one, one);
            if (anyGreater(phase, one)) {
                phase = Lanes::pair(wrapPhase(phase.lane0()), wrapPhase(phase.lane1()));
            }
        }
    }
    phases[0] = phase.lane0();
    phases[1] = phase.lane1();
}

void renderUnisonPairsPlain(const UnisonPairs& u) {
    for (uint32_t p = 0; p < u.count; ++p) {
        renderOnePair<FourScalarLanes>(u.table, u.outLeft, u.outRight, &u.phases[2 * p], u.stepsLeft[p],
                                       u.stepsRight[p], u.drive, u.leftGain, u.rightGain);
    }
}
