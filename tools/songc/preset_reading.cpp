#include "preset_reading.h"

static PresetReader installedReader = nullptr;

void setPresetReader(PresetReader reader) { installedReader = reader; }

bool readPreset(const std::string& path, PresetBytes& preset, std::string& error) {
    if (installedReader) return installedReader(path, preset, error);
    error = path + ": LV2 presets are read only by quillmoor-songc built with lilv; compile the source with it";
    return false;
}
