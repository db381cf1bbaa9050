// Flush-to-zero for the render thread: decaying filter and reverb tails
// would otherwise crawl through denormals.
#pragma once

// x86-64: MXCSR = 0x9F80 (all exceptions masked, round to nearest, FTZ on).
// arm64: the FZ bit of FPCR. Elsewhere: nothing.
void enableFlushToZero();

// A subnormal x becomes a zero of its sign, as that mode would have made
// it; where the mode is in force (x86-64, arm64), no result is subnormal
// and x comes back as it is. WebAssembly has no such mode: there, the
// states a stage carries on are settled with this, so that a decaying
// tail stops at zero instead of crawling through subnormal numbers, which
// x86 processors compute slowly. The 16-bit output stays the native one.
#if defined(__wasm__)
#define QUILLMOOR_SETTLES_TINY 1
#include <cstdint>
#include <cstring>
inline float settleTiny(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits & 0x7F800000u) == 0) bits &= 0x80000000u;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}
#else
#define QUILLMOOR_SETTLES_TINY 0
inline float settleTiny(float x) { return x; }
#endif
