#include "platform/tick.h"

#include <atomic>
#include <ctime>

static std::atomic<bool> tickPinned{false};
static std::atomic<uint32_t> pinnedTick{0};

uint32_t tickCount() {
    if (tickPinned.load(std::memory_order_relaxed)) return pinnedTick.load(std::memory_order_relaxed);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Wraps after 49.7 days, as a 32-bit millisecond counter does.
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

void pinTickCount(uint32_t value) {
    pinnedTick.store(value, std::memory_order_relaxed);
    tickPinned.store(true, std::memory_order_relaxed);
}

void unpinTickCount() { tickPinned.store(false, std::memory_order_relaxed); }
