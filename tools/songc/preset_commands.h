// The compiler's two ways between a song and the instrument plugin's presets:
//   quillmoor-songc --from-preset FILE.ttl [--name NAME]   an instrument block
//   quillmoor-songc --lv2-presets SONG DIR                 a preset bundle
// Each returns the program's exit status and reports its faults itself.
#pragma once
#include <string>

int printPresetAsInstrument(const std::string& presetPath, const std::string& name);
int writePresetBundle(const std::string& songPath, const std::string& dir);
