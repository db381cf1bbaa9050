#include "temporary_files.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// An output, its stems and a saved image: 32 instruments and a few more.
const int SLOTS = 40;
const size_t LONGEST_PATH = 4096;

// The handler reads these, so they are fixed arrays written before the
// slot is marked used and never freed.
char paths[SLOTS][LONGEST_PATH];
int descriptors[SLOTS];
volatile std::sig_atomic_t used[SLOTS];
bool handlersInstalled = false;

const int CAUGHT[] = {
    SIGINT, SIGTERM,
#ifndef _WIN32
    SIGHUP, SIGPIPE,
#endif
};

extern "C" void removeTemporaryFiles(int signalNumber) {
    for (int i = 0; i < SLOTS; ++i) {
        if (!used[i]) continue;
#ifdef _WIN32
        _close(descriptors[i]);  // Windows removes no open file
        _unlink(paths[i]);
#else
        unlink(paths[i]);
#endif
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void installHandlers() {
    handlersInstalled = true;
    for (int signalNumber : CAUGHT) {
#ifdef _WIN32
        std::signal(signalNumber, removeTemporaryFiles);
#else
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        sigaction(signalNumber, nullptr, &action);
        if (action.sa_handler == SIG_IGN) continue;  // started ignoring it: keep that
        action.sa_handler = removeTemporaryFiles;
        sigemptyset(&action.sa_mask);
        for (int other : CAUGHT) sigaddset(&action.sa_mask, other);
        action.sa_flags = 0;
        sigaction(signalNumber, &action, nullptr);
#endif
    }
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace

int watchTemporaryFile(const std::string& path, int descriptor) {
    if (!handlersInstalled) installHandlers();
    if (path.size() >= LONGEST_PATH) return -1;
    for (int i = 0; i < SLOTS; ++i) {
        if (used[i]) continue;
        std::memcpy(paths[i], path.c_str(), path.size() + 1);
        descriptors[i] = descriptor;
        used[i] = 1;
        return i;
    }
    return -1;
}

void forgetTemporaryFile(int slot) {
    if (slot >= 0 && slot < SLOTS) used[slot] = 0;
}
