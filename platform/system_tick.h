// The operating system's own millisecond counter, read by tickCount when it
// is not pinned. 32 bits: it wraps after 49.7 days. Each backend has one.
#pragma once
#include <cstdint>

uint32_t readSystemTick();
