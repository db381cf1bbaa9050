// Starting SDL's subsystems the way the player wants them: the player
// handles interrupts itself, so SDL must not take them over, and the sound
// libraries' own diagnostics stay off the terminal (QUILLMOOR_DEBUG=1 keeps them).
#pragma once
#include <cstdint>

// SDL_Init flags; false when the subsystem cannot start.
bool startSdlSubsystem(uint32_t subsystem);

// Whether QUILLMOOR_DEBUG asks for the libraries' diagnostics (set, and not 0).
bool libraryDiagnosticsWanted();
