// The millisecond tick count that seeds the local random generators.
// It can be pinned so that every read returns one fixed value: renders and
// tests then draw the same "random" numbers every run. A pin for the calling
// thread alone comes before the process-wide one, so that engines sharing a
// process (plugin instances in one host) each read their own value.
#pragma once
#include <cstdint>

uint32_t tickCount();
void pinTickCount(uint32_t value);
void unpinTickCount();

void pinThreadTickCount(uint32_t value);
void unpinThreadTickCount();

// Holds the calling thread's pin for one scope and puts back what was there.
struct ThreadTickPin {
    bool hadPin;
    uint32_t previous;

    explicit ThreadTickPin(uint32_t value);
    ~ThreadTickPin();
    ThreadTickPin(const ThreadTickPin&) = delete;
    ThreadTickPin& operator=(const ThreadTickPin&) = delete;
};
