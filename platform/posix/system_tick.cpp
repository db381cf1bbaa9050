// The millisecond counter on POSIX systems: the monotonic clock, cut to 32 bits.
#include "platform/system_tick.h"

#include <ctime>

uint32_t readSystemTick() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}
