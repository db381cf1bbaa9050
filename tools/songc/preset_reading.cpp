#include "preset_reading.h"

static PresetReader installedReader = nullptr;

void setPresetReader(PresetReader reader) { installedReader = reader; }

bool readPreset(const std::string& path, PresetBytes& preset, std::string& error) {
    if (installedReader) return installedReader(path, preset, error);
    error = path + ": this build reads no LV2 presets (they need the LV2 host library, lilv); "
                   "compile the source with a quillmoor-songc that has it";
    return false;
}
