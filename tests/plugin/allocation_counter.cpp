/*
 * Defines the C library's allocation functions so that each call is counted while counting is on
 * and then handed to glibc's __libc_ versions. startCountingAllocations zeroes the count before
 * switching counting on, and stopCountingAllocations switches it off and returns the count. Under
 * the address or thread sanitizer every function is a stub and nothing is counted.
 */
#include "tests/plugin/allocation_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer owns the allocator: nothing is counted.
bool allocationCountingWorks() { return false; }
void startCountingAllocations() {}
uint64_t stopCountingAllocations() { return 0; }
#else
bool allocationCountingWorks() { return true; }

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

static std::atomic<bool> counting{false};
static std::atomic<uint64_t> counted{0};

static void note() {
    // Calls are counted only while the flag is set; relaxed loads and adds keep each allocation
    // call cheap.
    if (counting.load(std::memory_order_relaxed)) counted.fetch_add(1, std::memory_order_relaxed);
}

void startCountingAllocations() {
    // The count is zeroed before counting starts, so no earlier calls are included.
    counted.store(0);
    counting.store(true);
}

uint64_t stopCountingAllocations() {
    counting.store(false);
    return counted.load();
}

// The program's own definitions come before the C library's, for every
// caller in the process, the plugin's shared object included.
extern "C" {
void* malloc(size_t size) {
    note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    note();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    note();
    return __libc_realloc(block, size);
}
void free(void* block) {
    // Freeing a null pointer is not counted.
    if (block) note();
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    note();
    void* block = __libc_memalign(alignment, size);
    // On failure the error code is returned and out is left untouched.
    if (!block) return 12;  // ENOMEM
    *out = block;
    return 0;
}
}
#endif
