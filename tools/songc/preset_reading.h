// An LV2 preset of the instrument plugin as an instrument's bytes. Reading
// one takes the LV2 host library: a program built with it (the compiler and
// the render tool, where the build has lilv) hands its reader in here at
// start, and one without it (the Windows and web builds) refuses presets
// with one line.
#pragma once
#include <cstdint>
#include <string>

#include "piece_source.h"

struct PresetBytes {
    uint8_t params[PIECE_PARAM_COUNT];  // the starting sound where the preset names no port
    std::string label;                  // the preset's own name; may be empty
};

// False with one line in error ("lead.ttl: a preset of <URI>, not of this plugin").
using PresetReader = bool (*)(const std::string& path, PresetBytes& preset, std::string& error);

void setPresetReader(PresetReader reader);
bool readPreset(const std::string& path, PresetBytes& preset, std::string& error);

// The resolving stage for presets: each instrument "from preset" (and each
// that copies one) gets the preset's bytes under those its own lines set.
// False with a line for each preset that cannot be read; its instrument
// keeps bytes 0.
bool resolvePresets(PieceSource& source, std::string& error);
