// Loaded into the player by the sound capture test: every read of the
// monotonic clock gives 12.345 s, so the player draws exactly the random
// numbers of an offline render with --tick 12345 and what reaches the sound
// device can be compared with that render sample for sample.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

extern "C" int clock_gettime(clockid_t clock, timespec* now) noexcept {
    if (clock == CLOCK_MONOTONIC) {
        now->tv_sec = 12;
        now->tv_nsec = 345000000L;
        return 0;
    }
    return int(syscall(SYS_clock_gettime, clock, now));
}
