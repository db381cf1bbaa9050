// The tick count: the system's own, or one value held fixed for renders and tests.
#include "platform/tick.h"

#include <atomic>

#include "platform/system_tick.h"

static std::atomic<bool> tickPinned{false};
static std::atomic<uint32_t> pinnedTick{0};

// Initial-exec keeps the thread pin in the static TLS block even when the
// code sits in a shared object loaded later: reading it on a host's audio
// thread never makes the loader allocate a TLS block.
#if defined(__ELF__)
#define STATIC_TLS __attribute__((tls_model("initial-exec")))
#else
#define STATIC_TLS
#endif
static thread_local bool threadPinned STATIC_TLS = false;
static thread_local uint32_t threadTick STATIC_TLS = 0;

uint32_t tickCount() {
    if (threadPinned) return threadTick;
    if (tickPinned.load(std::memory_order_relaxed)) return pinnedTick.load(std::memory_order_relaxed);
    return readSystemTick();
}

void pinTickCount(uint32_t value) {
    pinnedTick.store(value, std::memory_order_relaxed);
    tickPinned.store(true, std::memory_order_relaxed);
}

void unpinTickCount() { tickPinned.store(false, std::memory_order_relaxed); }

void pinThreadTickCount(uint32_t value) {
    threadTick = value;
    threadPinned = true;
}

void unpinThreadTickCount() { threadPinned = false; }

ThreadTickPin::ThreadTickPin(uint32_t value) : hadPin(threadPinned), previous(threadTick) {
    pinThreadTickCount(value);
}

ThreadTickPin::~ThreadTickPin() {
    if (hadPin) {
        threadTick = previous;
    } else {
        unpinThreadTickCount();
    }
}
