// An LV2 preset of the instrument plugin as an instrument's bytes. Reading
// one takes the LV2 host library, which only the native compiler links: it
// hands its reader in here at start, and a compiler without one (the render
// tool's, the Windows build's) refuses presets with one line.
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
