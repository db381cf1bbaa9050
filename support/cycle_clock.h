// A cheap running count for weighing one piece of work against another on
// the same machine (the processor's time-stamp counter where there is one,
// nanoseconds otherwise). Only differences mean anything, and only roughly.
#pragma once
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
inline uint64_t cycleCount() { return __rdtsc(); }
#else
#include <chrono>
inline uint64_t cycleCount() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
#endif
