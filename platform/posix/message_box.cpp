// The message box on Linux, in the first form that works here:
// - a window (SDL's simple message box) where a display is available;
// - otherwise, when standard input is a terminal, the caption and text on
//   the terminal and a prompt; Enter, Escape, q or end of input dismisses it;
// - otherwise it waits for a line or for the end of standard input.
// A stop request (Ctrl-C, termination) dismisses any of them.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/sdl_setup.h"
#include "platform/posix/stop_requests.h"
#include "platform/message_box.h"
#include "platform/thread.h"

static const char TERMINAL_PROMPT[] = "Press Enter to stop";

// Waits until fd has something to read (or is at its end or broken): true.
// False when a stop request came first.
static bool waitForInput(int fd) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {stopRequestDescriptor(), POLLIN, 0}};
    for (;;) {
        if (stopRequested()) return false;
        int ready = poll(watched, 2, -1);
        if (stopRequested()) return false;
        if (ready > 0 && watched[0].revents != 0) return true;
        if (ready < 0 && errno != EINTR) return true;
    }
}

// --- The window -----------------------------------------------------------

enum WindowOutcome { WINDOW_DISMISSED, WINDOW_UNAVAILABLE, WINDOW_STOP_REQUESTED };

struct WindowRequest {
    const char* text;
    const char* caption;
    int resultPipe[2];
    // SDL's reason when the box could not be shown; SDL keeps it per thread.
    char failure[256];
};

// SDL shows the window from a child process. That child must not outlive the
// player, and an interrupt from the terminal should simply end it.
static std::atomic<bool> windowForking{false};
static pid_t windowParent = 0;

static void prepareWindowChild() {
    if (!windowForking.load(std::memory_order_acquire)) return;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != windowParent) _exit(0);
}

static uint32_t showWindowAndReport(void* param) {
    auto* request = static_cast<WindowRequest*>(param);
    char shown = SDL_ShowSimpleMessageBox(0, request->caption, request->text, nullptr) == 0 ? 1 : 0;
    if (!shown) std::snprintf(request->failure, sizeof request->failure, "%s", SDL_GetError());
    ssize_t written = write(request->resultPipe[1], &shown, 1);
    (void)written;
    return 0;
}

static bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0];
}

static bool hasDisplay() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"); }

// Why the window did not open, for whoever debugs a desktop where it should
// have: the terminal prompt that follows is otherwise all they see.
static WindowOutcome windowUnavailable(const char* reason, const char* detail) {
    if (libraryDiagnosticsWanted())
        std::fprintf(stderr, "quillmoor: no window: %s%s%s\n", reason, detail[0] ? ": " : "", detail);
    return WINDOW_UNAVAILABLE;
}

// The window is shown from a helper thread so that this thread can still
// hear a stop request while it is up.
static WindowOutcome showInWindow(const char* text, const char* caption) {
    if (!hasDisplay()) return windowUnavailable("neither DISPLAY nor WAYLAND_DISPLAY is set", "");
    // X alone: go there straight away rather than have Wayland complain first.
    if (!isSet("WAYLAND_DISPLAY")) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    if (!startSdlSubsystem(SDL_INIT_VIDEO))
        return windowUnavailable("SDL's video did not start", SDL_GetError());
    // Static: after a stop request the helper may outlive this call.
    static WindowRequest request;
    request.text = text;
    request.caption = caption;
    request.failure[0] = 0;
    if (pipe2(request.resultPipe, O_CLOEXEC) != 0) return windowUnavailable("no pipe", std::strerror(errno));

    static bool childPreparationRegistered = false;
    if (!childPreparationRegistered) {
        pthread_atfork(nullptr, nullptr, prepareWindowChild);
        childPreparationRegistered = true;
    }
    windowParent = getpid();
    windowForking.store(true, std::memory_order_release);
    Thread* helper = threadCreate(showWindowAndReport, &request);
    if (!helper) {
        windowForking.store(false, std::memory_order_release);
        close(request.resultPipe[0]);
        close(request.resultPipe[1]);
        return windowUnavailable("no thread to show it from", "");
    }
    if (!waitForInput(request.resultPipe[0])) return WINDOW_STOP_REQUESTED;
    char shown = 0;
    if (read(request.resultPipe[0], &shown, 1) != 1) shown = 0;
    threadWait(helper);
    threadClose(helper);
    windowForking.store(false, std::memory_order_release);
    close(request.resultPipe[0]);
    close(request.resultPipe[1]);
    if (!shown) return windowUnavailable("SDL could not show the message box", request.failure);
    return WINDOW_DISMISSED;
}

// --- The terminal ---------------------------------------------------------

static bool dismissesOnTerminal(char key) {
    const char END_OF_INPUT = 0x04, ESCAPE = 0x1b;
    return key == '\n' || key == '\r' || key == ESCAPE || key == 'q' || key == 'Q' || key == END_OF_INPUT;
}

static void askOnTerminal(const char* text, const char* caption) {
    // Keys count one by one, without Enter, and are not echoed.
    termios saved;
    bool keysRaw = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (keysRaw) {
        termios keys = saved;
        keys.c_lflag &= ~tcflag_t(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        keysRaw = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
    }
    std::printf("%s\n\n%s\n\n%s", caption, text, TERMINAL_PROMPT);
    std::fflush(stdout);
    bool dismissed = false;
    while (!dismissed && waitForInput(STDIN_FILENO)) {
        char keys[64];
        ssize_t count = read(STDIN_FILENO, keys, sizeof keys);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) dismissed = dismissed || dismissesOnTerminal(keys[i]);
    }
    if (keysRaw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::printf("\n");
    std::fflush(stdout);
}

// --- Neither --------------------------------------------------------------

static void waitForLineOrEnd() {
    while (waitForInput(STDIN_FILENO)) {
        char input[256];
        ssize_t count = read(STDIN_FILENO, input, sizeof input);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0 || std::memchr(input, '\n', size_t(count))) return;
    }
}

void showMessageBox(const char* text, const char* caption) {
    if (stopRequested()) return;
    if (showInWindow(text, caption) != WINDOW_UNAVAILABLE || stopRequested()) return;
    if (isatty(STDIN_FILENO))
        askOnTerminal(text, caption);
    else
        waitForLineOrEnd();
}
