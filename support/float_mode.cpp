/*
 * Sets the calling thread's floating-point control register so that subnormal results are flushed
 * to zero.
 */
#include "support/float_mode.h"

#include <cstdint>
#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// Masks 0x1F80, round to nearest, plus bit 15 (flush to zero).
static const unsigned FLUSH_TO_ZERO_MXCSR = 0x9F80;

void enableFlushToZero() {
#if defined(__x86_64__) || defined(_M_X64)
    _mm_setcsr(FLUSH_TO_ZERO_MXCSR);
#elif defined(__aarch64__)
    uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    // Bit 24 of FPCR is FZ; the register is read first so its other bits stay as they were.
    fpcr |= (uint64_t(1) << 24);
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#else
    (void)FLUSH_TO_ZERO_MXCSR;
#endif
}
