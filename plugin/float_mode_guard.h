// The engine switches the calling thread to flush-to-zero for its blocks;
// a plugin must hand the host's thread back as it found it.
#pragma once
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
struct FloatModeGuard {
    uint32_t saved = _mm_getcsr();
    ~FloatModeGuard() { _mm_setcsr(saved); }
};
#elif defined(__aarch64__)
struct FloatModeGuard {
    uint64_t saved;
    FloatModeGuard() { __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved)); }
    ~FloatModeGuard() { __asm__ __volatile__("msr fpcr, %0" : : "r"(saved)); }
};
#else
struct FloatModeGuard {};
#endif
