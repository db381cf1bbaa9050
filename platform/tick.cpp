// The tick count: the system's own, or one value held fixed for renders and tests.
#include "platform/tick.h"

#include <atomic>

#include "platform/system_tick.h"

static std::atomic<bool> tickPinned{false};
static std::atomic<uint32_t> pinnedTick{0};

uint32_t tickCount() {
    if (tickPinned.load(std::memory_order_relaxed)) return pinnedTick.load(std::memory_order_relaxed);
    return readSystemTick();
}

void pinTickCount(uint32_t value) {
    pinnedTick.store(value, std::memory_order_relaxed);
    tickPinned.store(true, std::memory_order_relaxed);
}

void unpinTickCount() { tickPinned.store(false, std::memory_order_relaxed); }
