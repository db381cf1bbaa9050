// A growable array of fixed-size elements on zero-filled aligned storage.
// Holds the synth's note events (8-byte elements) and the song reader's
// private copy of the image (1-byte elements).
#pragma once
#include <cstdint>

struct EventList {
    void* data;
    uint32_t count;
    uint32_t capacity;
    uint32_t elementSize;

    void init(uint32_t elementSize);
    void clear();
    // Grows the storage to n elements, keeping the first min(count, n);
    // n = 0 only clears. Returns false (and keeps the list) when the heap refuses.
    bool reserve(uint32_t n);
    // Sets count to n, growing first when needed. False when the growth failed.
    bool resize(uint32_t n);
    void release();

    template <typename T>
    T* at(uint32_t index) const { return static_cast<T*>(data) + index; }
};
