// The Turtle files of the bundle: the manifest, the plugin with its ports,
// and the presets made from the piece's instruments.
#pragma once
#include <string>
#include <vector>

struct PresetSound {
    std::string name;     // the instrument's name in the piece
    std::string comment;  // the line on the sound it makes
    unsigned char params[110];
};

std::string manifestTurtle(const std::vector<PresetSound>& presets);
std::string pluginTurtle();
std::string presetsTurtle(const std::vector<PresetSound>& presets);
// A bundle of presets of its own, as hosts save them: one file per preset
// that describes itself (<>), named FILE, and the manifest that lists them.
// PresetSound's name is the label here.
std::string presetFileTurtle(const PresetSound& preset);
std::string presetBundleManifest(const std::vector<std::string>& files);
// A preset's URI: the prefix and the name with anything but letters,
// digits, '-' and '_' made '_'.
std::string presetUri(const std::string& name);
