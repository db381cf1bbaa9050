// Threads through POSIX threads. "Time-critical" is the real-time FIFO class
// at its top priority; where that is refused, the highest real-time priority
// the resource limit allows; where none is, normal priority.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <ctime>
#include <new>

#include "platform/thread.h"

struct Thread {
    pthread_t id;
    ThreadMain main;
    void* param;
};

static void* runThreadMain(void* record) {
    auto* thread = static_cast<Thread*>(record);
    thread->main(thread->param);
    return nullptr;
}

Thread* threadCreate(ThreadMain main, void* param) {
    auto* thread = new (std::nothrow) Thread();
    if (!thread) return nullptr;
    thread->main = main;
    thread->param = param;
    if (pthread_create(&thread->id, nullptr, runThreadMain, thread) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

static bool setFifoPriority(pthread_t id, int priority) {
    sched_param parameters = {};
    parameters.sched_priority = priority;
    return pthread_setschedparam(id, SCHED_FIFO, &parameters) == 0;
}

bool threadSetTimeCritical(Thread* thread) {
    if (!thread) return false;
    int highest = sched_get_priority_max(SCHED_FIFO);
    if (highest > 0 && setFifoPriority(thread->id, highest)) return true;
    rlimit limit = {};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return false;
    int allowed = limit.rlim_cur < rlim_t(highest) ? int(limit.rlim_cur) : highest;
    return setFifoPriority(thread->id, allowed);
}

void threadWait(Thread* thread) {
    if (thread) pthread_join(thread->id, nullptr);
}

void threadClose(Thread* thread) { delete thread; }

void sleepMilliseconds(uint32_t milliseconds) {
    timespec pause = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // An interrupted sleep is simply a shorter one.
    nanosleep(&pause, nullptr);
}
