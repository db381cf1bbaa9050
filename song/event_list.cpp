/*
 * Keeps a list's elements in one block from the aligned allocator. Growing allocates a new block,
 * copies the kept elements across and frees the old one; changing only the count needs no memory.
 */
#include "song/event_list.h"

#include "support/memory.h"

void EventList::init(uint32_t size) {
    data = nullptr;
    count = 0;
    capacity = 0;
    elementSize = size;
}

void EventList::clear() { count = 0; }

bool EventList::reserve(uint32_t n) {
    if (n == 0) {
        clear();
        return true;
    }
    if (capacity >= n) return true;
    // The size is computed in 64 bits, so a count times element size past 32 bits is refused
    // instead of wrapping to a small block.
    uint64_t bytes = uint64_t(n) * elementSize;
    void* storage = bytes <= UINT32_MAX ? allocateAligned(uint32_t(bytes)) : nullptr;
    // A refused allocation leaves the list as it was rather than losing it.
    if (!storage) return false;
    if (data) {
        uint32_t kept = count < n ? count : n;
        copyMemory(storage, data, kept * elementSize);
        freeAligned(data);
        count = kept;
    } else {
        count = 0;
    }
    data = storage;
    capacity = n;
    return true;
}

bool EventList::resize(uint32_t n) {
    if (n > capacity && !reserve(n)) return false;
    count = n;
    return true;
}

void EventList::release() {
    freeAligned(data);
    data = nullptr;
    count = 0;
    capacity = 0;
}
