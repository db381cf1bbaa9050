#include "preset_reading.h"

static PresetReader installedReader = nullptr;

void setPresetReader(PresetReader reader) { installedReader = reader; }

bool readPreset(const std::string& path, PresetBytes& preset, std::string& error) {
    if (installedReader) return installedReader(path, preset, error);
    error = path + ": this build of the compiler cannot read LV2 presets (it was built without lilv)";
    return false;
}
