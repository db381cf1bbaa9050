#include "wavetable/shared_spectrum.h"

#include <cstring>

#include "support/memory.h"

// Bit for bit: equal floats that differ in their bits (0 and -0) are taken
// as different, which costs at most a rebuild.
static uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool SharedSpectrum::holds(uint32_t count, float spacing, float damp, float bandwidth) const {
    return harmonics != 0 && harmonics == count && spacingBits == bitsOf(spacing) && dampBits == bitsOf(damp) &&
           bandwidthBits == bitsOf(bandwidth);
}

void SharedSpectrum::store(uint32_t count, float spacing, float damp, float bandwidth, const float* built) {
    harmonics = count;
    spacingBits = bitsOf(spacing);
    dampBits = bitsOf(damp);
    bandwidthBits = bitsOf(bandwidth);
    copyMemory(spectrum, built, sizeof spectrum);
}
