// Reads a preset or a saved state of the instrument plugin, as hosts write
// them, with the LV2 host library's state API: the plugin's URI and each
// port's value, rounded to a byte as the plugin rounds it. Built where the
// build has lilv; see preset_reading.h.
#pragma once
#include "preset_reading.h"

bool readLv2Preset(const std::string& path, PresetBytes& preset, std::string& error);
