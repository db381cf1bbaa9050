/*
 * Wraps the platform heap and builds aligned blocks on it: each block is over-allocated by a
 * margin, zeroed, rounded up to 16, and its heap address stored just below for freeAligned to
 * find.
 */
#include "support/memory.h"

#include <cstring>

#include "platform/heap.h"

void* heapAllocate(uint32_t bytes) { return platformHeapAllocate(bytes); }

void heapFree(void* block) { platformHeapFree(block); }

// The margin covers the stored heap address and the rounding down to 16.
static const uint32_t ALIGNED_MARGIN = 20;

void* allocateAligned(uint32_t bytes) {
    uint64_t total = uint64_t(bytes) + ALIGNED_MARGIN;
    if (total > UINT32_MAX) return nullptr;
    auto* block = static_cast<uint8_t*>(heapAllocate(uint32_t(total)));
    if (!block) return nullptr;
    zeroMemory(block, uint32_t(total));
    // For example, a heap block at 0x1008 gives 0x101C rounded down to 0x1010, with the heap
    // address stored at 0x1008; aligned never exceeds block + 20, so the requested bytes still
    // fit.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + ALIGNED_MARGIN) & ~uintptr_t(15);
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &block, sizeof(void*));
    return reinterpret_cast<void*>(aligned);
}

void freeAligned(void* block) {
    if (!block) return;
    void* heapBlock;
    std::memcpy(&heapBlock, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(void*));
    heapFree(heapBlock);
}

void zeroMemory(void* destination, uint32_t bytes) { std::memset(destination, 0, bytes); }

void copyMemory(void* destination, const void* source, uint32_t bytes) {
    std::memcpy(destination, source, bytes);
}
