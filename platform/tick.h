// The millisecond tick count that seeds the local random generators.
// It can be pinned so that every read returns one fixed value: renders and
// tests then draw the same "random" numbers every run.
#pragma once
#include <cstdint>

uint32_t tickCount();
void pinTickCount(uint32_t value);
void unpinTickCount();
