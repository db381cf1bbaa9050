/*
 * Supplies the formant filter's entry points. The vowel parameter picks one row of the coefficient
 * table. Each block then runs a per-channel recursion in double precision and blends it with the
 * dry input. The two channels' past outputs live in the instance, are copied into locals for the
 * block and are written back at its end, so consecutive calls continue one unbroken filter.
 */
#include "effects/formant_filter.h"

#include <cstdio>

#include "effects/effect_registry.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/param_id.h"

// Resonance pairs near 800/1150, 350/2000, 260/2140, 450/800 and 320/700 Hz.
const double FORMANT_COEFFICIENTS[FORMANT_SETS][FORMANT_ORDER + 1] = {
    {3.11044e-06, 8.943665402, -36.83889529, 92.01697887, -154.337906, 181.6233289, -151.8651235,
     89.09614114, -35.10298511, 8.388101016, -0.923313471},
    {4.36215e-06, 8.90438318, -36.55179099, 91.05750846, -152.422234, 179.1170248, -149.6496211,
     87.78352223, -34.60687431, 8.282228154, -0.914150747},
    {3.33819e-06, 8.893102966, -36.49532826, 90.96543286, -152.4545478, 179.4835618, -150.315433,
     88.43409371, -34.98612086, 8.407803364, -0.932568035},
    {1.13572e-06, 8.994734087, -37.2084849, 93.22900521, -156.6929844, 184.596544, -154.3755513,
     90.49663749, -35.58964535, 8.478996281, -0.929252233},
    {4.09431e-07, 8.997322763, -37.20218544, 93.11385476, -156.2530937, 183.7080141, -153.2631681,
     89.59539726, -35.12454591, 8.338655623, -0.910251753},
};
const float FORMANT_SET_SCALE = 4.0f;

// Example: vowel 0.6 gives 2.4, rounded to set 2, and vowel 2.0 gives 8, held at set 4.
uint32_t formantSet(float vowel) {
    int32_t set = roundToInt(vowel * FORMANT_SET_SCALE);
    // Large (and NaN) vowels would index past the table: hold them at the last set.
    if (set < 0) return 0;
    return set > int32_t(FORMANT_SETS - 1) ? FORMANT_SETS - 1 : uint32_t(set);
}

void formantSetting(const float* params, char* text, uint32_t size) {
    std::snprintf(text, size, "mix x%.2f", double(params[FORMANT_MIX]));
}

uint32_t formantBytes(const EffectReach&) { return sizeof(FormantFilter); }

void* createFormant(Random&, const EffectReach&) { return allocateAligned(sizeof(FormantFilter)); }

void processFormant(void* instance, const SynthTables&, const float* params,
                    StereoBuffer buffer, uint32_t frames) {
    auto* filter = static_cast<FormantFilter*>(instance);
    // The set is chosen once per block, so a vowel change takes effect only from the next block.
    const double* c = FORMANT_COEFFICIENTS[formantSet(params[FORMANT_VOWEL])];
    float mix = params[FORMANT_MIX];
    // Mix 0.25 gives a quarter filtered plus three quarters dry.
    float dryGain = 1.0f - mix;

    // The channels are independent; running them in one loop lets their two
    // long feedback sums overlap. Fully unrolled, the memories live in
    // registers and the shift costs nothing.
    double memoryLeft[FORMANT_ORDER], memoryRight[FORMANT_ORDER];
    for (uint32_t j = 0; j < FORMANT_ORDER; ++j) {
        memoryLeft[j] = filter->memory[0][j];
        memoryRight[j] = filter->memory[1][j];
    }
    float* __restrict left = buffer.left;
    float* __restrict right = buffer.right;
    for (uint32_t n = 0; n < frames; ++n) {
        float xLeft = left[n], xRight = right[n];
        // Each output is the input times c[0] plus the ten previous outputs weighted by c[1..10];
        // it is summed before the shift, so memory[0] is still the previous output.
        double yLeft = double(xLeft) * c[0];
        double yRight = double(xRight) * c[0];
#pragma GCC unroll 10
        for (uint32_t j = 0; j < FORMANT_ORDER; ++j) {
            yLeft = yLeft + memoryLeft[j] * c[j + 1];
            yRight = yRight + memoryRight[j] * c[j + 1];
        }
#pragma GCC unroll 10
        // The shift runs from the oldest entry down, so each value moves one place before it is
        // overwritten; the oldest output drops out.
        for (uint32_t j = FORMANT_ORDER - 1; j > 0; --j) {
            memoryLeft[j] = memoryLeft[j - 1];
            memoryRight[j] = memoryRight[j - 1];
        }
        memoryLeft[0] = yLeft;
        memoryRight[0] = yRight;
        // Only the blend rounds the output to float; the memory keeps the full double value.
        left[n] = float(yLeft) * mix + xLeft * dryGain;
        right[n] = float(yRight) * mix + xRight * dryGain;
    }
    // Writing the locals back lets the next block carry on where this one stopped.
    for (uint32_t j = 0; j < FORMANT_ORDER; ++j) {
        filter->memory[0][j] = memoryLeft[j];
        filter->memory[1][j] = memoryRight[j];
    }
}

// The memory is the filter's whole state, so zeroing it restarts the filter from silence.
void resetFormant(void* instance) { zeroMemory(instance, sizeof(FormantFilter)); }
