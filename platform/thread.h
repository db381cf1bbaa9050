// Threads for the render loop: one that runs at once, raised to the highest
// priority the system grants, waited for at the end; and a short sleep.
#pragma once
#include <cstdint>

struct Thread;
typedef uint32_t (*ThreadMain)(void* param);

// Starts main(param) on a new thread; null when none can be had.
Thread* threadCreate(ThreadMain main, void* param);
// Asks for the highest priority there is; false when the system refuses and
// the thread carries on at normal priority.
bool threadSetTimeCritical(Thread* thread);
// Returns once the thread's main has returned.
void threadWait(Thread* thread);
// Gives up the handle (after threadWait).
void threadClose(Thread* thread);

void sleepMilliseconds(uint32_t milliseconds);
