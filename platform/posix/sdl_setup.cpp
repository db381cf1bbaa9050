#include "platform/posix/sdl_setup.h"

#include <SDL2/SDL.h>

bool startSdlSubsystem(uint32_t subsystem) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(subsystem) == 0;
}
