// Stop requests and the end of the process on Linux. The signal handler only
// raises a flag and writes one byte to a pipe: the message box polls the pipe
// and returns as if dismissed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/posix/stop_requests.h"
#include "platform/process.h"

static std::atomic<bool> stopFlag{false};
static int stopPipe[2] = {-1, -1};

static void onStopSignal(int) {
    int savedErrno = errno;
    stopFlag.store(true, std::memory_order_release);
    char byte = 1;
    ssize_t written = write(stopPipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

void watchStopRequests() {
    if (stopPipe[0] >= 0) return;
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        stopPipe[0] = stopPipe[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return stopFlag.load(std::memory_order_acquire); }

int stopRequestDescriptor() { return stopPipe[0]; }

void exitProcess(uint32_t code) {
    std::fflush(stdout);
    // No destructors or exit handlers: other threads (a message box left up
    // by a stop request) may still be inside library code.
    _exit(int(code));
}
