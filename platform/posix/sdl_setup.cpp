#include "platform/posix/sdl_setup.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

// The terminal carries only the player's own words: SDL's log lines (the disk
// driver announces its file) and the ALSA library's error lines (a machine
// without a sound card gets eight of them) are dropped, unless
// QUILLMOOR_DEBUG is set to something other than 0.
bool libraryDiagnosticsWanted() {
    const char* value = std::getenv("QUILLMOOR_DEBUG");
    return value && value[0] && std::strcmp(value, "0") != 0;
}

static void dropLogLine(void*, int, SDL_LogPriority, const char*) {}

// ALSA's error handler type, declared here so that no ALSA headers are needed.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int error,
                                 const char* format, ...);
typedef int (*AlsaSetErrorHandler)(AlsaErrorHandler handler);

static void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

static void quietenLibraries() {
    static bool done = false;
    if (done) return;
    done = true;
    if (libraryDiagnosticsWanted()) return;
    SDL_LogSetOutputFunction(dropLogLine, nullptr);
    // SDL loads the ALSA library by this name when it tries that driver; it
    // then finds this copy, whose handler is already set. The library stays
    // loaded for the rest of the run.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    auto setHandler = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(dropAlsaError);
}

bool startSdlSubsystem(uint32_t subsystem) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    quietenLibraries();
    return SDL_InitSubSystem(subsystem) == 0;
}
