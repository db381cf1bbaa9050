#include "play_keys.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/thread.h"

#ifdef _WIN32
#include <io.h>
static int readStandardInput(char* bytes, unsigned count) { return _read(0, bytes, count); }
static void useKeyMode() {}
static void restoreTerminal() {}
#else
#include <termios.h>
#include <unistd.h>
static int readStandardInput(char* bytes, unsigned count) { return int(read(STDIN_FILENO, bytes, count)); }

static termios savedTerminal;
static bool terminalChanged = false;

// Keys count one by one, without Enter, and are not echoed onto the
// progress line; Ctrl-C still interrupts.
static void useKeyMode() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    termios keys = savedTerminal;
    keys.c_lflag &= ~tcflag_t(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
}

static void restoreTerminal() {
    if (terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalChanged = false;
}
#endif

static std::atomic<bool> stopPressed{false};
static std::atomic<void (*)(char)> otherKeyHandler{nullptr};
// Kept so the record stays reachable until the process ends.
static Thread* keyReader = nullptr;

// A second request, should stopping hang, ends the process the usual way.
static void onStopSignal(int request) {
    stopPressed.store(true, std::memory_order_relaxed);
    std::signal(request, SIG_DFL);
}

static bool stopsPlaying(char key) {
    const char ESCAPE = 0x1b;
    return key == '\n' || key == '\r' || key == 'q' || key == 'Q' || key == ESCAPE;
}

// Reads until a stopping key, the end of input or a read error. The thread
// is never joined: the process ends while it may still wait for input.
static uint32_t readStopKeys(void*) {
    char keys[64];
    for (;;) {
        int count = readStandardInput(keys, sizeof keys);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return 0;
        for (int i = 0; i < count; ++i) {
            if (stopsPlaying(keys[i])) {
                stopPressed.store(true, std::memory_order_relaxed);
                return 0;
            }
            if (void (*handler)(char) = otherKeyHandler.load()) handler(keys[i]);
        }
    }
}

void watchStopKeys() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    useKeyMode();
    if (!keyReader) keyReader = threadCreate(readStopKeys, nullptr);
}

bool stopKeyPressed() { return stopPressed.load(std::memory_order_relaxed); }

void setOtherKeyHandler(void (*handler)(char key)) { otherKeyHandler.store(handler); }

void releaseStopKeys() { restoreTerminal(); }
