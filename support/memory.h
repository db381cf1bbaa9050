// Memory from the process heap: plain blocks, zero-filled 16-byte-aligned
// blocks, and the byte fill and copy every stage uses.
#pragma once
#include <cstdint>

void* heapAllocate(uint32_t bytes);
void heapFree(void* block);

// A zero-filled block whose address is a multiple of 16. The heap address
// sits in the pointer-sized word just before the returned address.
void* allocateAligned(uint32_t bytes);
void freeAligned(void* block);

void zeroMemory(void* destination, uint32_t bytes);
// Copies forward in 64-byte chunks, then byte by byte; ranges must not overlap.
void copyMemory(void* destination, const void* source, uint32_t bytes);
