// Threads on Windows: a thread that runs at once with the default security
// and stack size, the time-critical priority, an unbounded wait and a sleep.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/heap.h"
#include "platform/thread.h"

struct Thread {
    HANDLE handle;
    ThreadMain main;
    void* param;
};

static DWORD WINAPI runThreadMain(LPVOID record) {
    auto* thread = static_cast<Thread*>(record);
    return thread->main(thread->param);
}

Thread* threadCreate(ThreadMain main, void* param) {
    auto* thread = static_cast<Thread*>(platformHeapAllocate(sizeof(Thread)));
    if (!thread) return nullptr;
    thread->main = main;
    thread->param = param;
    // The identifier is not kept: the handle is all the player needs.
    thread->handle = CreateThread(nullptr, 0, runThreadMain, thread, 0, nullptr);
    if (!thread->handle) {
        platformHeapFree(thread);
        return nullptr;
    }
    return thread;
}

bool threadSetTimeCritical(Thread* thread) {
    return thread && SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

void threadWait(Thread* thread) {
    if (thread) WaitForSingleObject(thread->handle, INFINITE);
}

void threadClose(Thread* thread) {
    if (!thread) return;
    CloseHandle(thread->handle);
    platformHeapFree(thread);
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }
