/*
 * Converts between the instrument plugin's LV2 presets and a song's instruments. One path reads a
 * single preset and prints it as an instrument block on standard output, named by the caller or
 * after the preset file. The other gathers a song's instruments, from a .song source or from a
 * compiled image, and writes one preset file per instrument plus a manifest into a folder. It
 * refuses the folder unless it is missing, empty, or already holds a manifest naming the plugin.
 * Both entry points print their faults on standard error and return the program's exit status.
 */
#include "preset_commands.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "decompiler.h"
#include "file_system.h"
#include "input_file.h"
#include "output_file.h"
#include "piece_source.h"
#include "piece_compiler.h"
#include "plugin/bundle_description.h"
#include "plugin/port_layout.h"
#include "preset_reading.h"
#include "song/song_image_file.h"

namespace {

// Returns 1 so that a command can report and exit in one statement: return fail(...).
int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// Cuts at the last '/' and then at the last dot, keeping a leading dot: "dir/My Lead.ttl" gives
// "My Lead", and ".song" stays ".song".
std::string stemOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The first character must be a letter or '_', so a digit or '-' may only follow it; empty text is
// no name.
bool isInstrumentName(const std::string& text) {
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z') || text[0] == '_')) {
        return false;
    }
    for (char c : text) {
        if (!isNameCharacter(c)) return false;
    }
    return true;
}

// "My Lead.ttl" names the instrument My_Lead.
std::string instrumentNameOf(const std::string& path) {
    // Every character outside the name set becomes '_', and a result that still cannot start a
    // name is prefixed: "2nd take.ttl" gives "2nd_take", then "preset_2nd_take".
    std::string name;
    for (char c : stemOf(path)) name += isNameCharacter(c) ? c : '_';
    if (!isInstrumentName(name)) name = "preset_" + name;
    return name;
}

bool hasPieceSourceName(const std::string& path) {
    // More than five characters, so a file called just ".song" is read as an image, like any other
    // name.
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".song") == 0;
}

// The song's instruments as presets: a source's names and title, or an
// image's instruments named as the decompiler names them.
bool songPresets(const std::string& path, std::vector<PresetSound>& presets, std::string& title, std::string& error) {
    std::vector<uint8_t> bytes;
    PathStatus status;
    // The file's stem unless the source sets a title of its own.
    title = stemOf(path);
    if (hasPieceSourceName(path)) {
        if (!readInputFile(path, PIECE_SOURCE_MAX_BYTES, "a song source", bytes, status, error)) return false;
        PieceSource source;
        if (!readSourceTree(std::string(bytes.begin(), bytes.end()), path, source, error)) return false;
        if (!source.title.empty()) title = source.title;
        for (const PieceInstrument& instrument : source.instruments) {
            PresetSound preset;
            preset.name = instrument.name;
            preset.comment = instrument.sound;
            std::memcpy(preset.params, instrument.params, sizeof preset.params);
            presets.push_back(preset);
        }
        return true;
    }
    if (!readInputFile(path, SONG_IMAGE_MAX_BYTES, "a song image", bytes, status, error)) return false;
    SongImageFile song;
    if (!song.parse(bytes.data(), bytes.size(), error)) {
        error = path + ": " + error;
        return false;
    }
    for (size_t k = 0; k < song.instruments.size(); ++k) {
        PresetSound preset;
        preset.name = decompiledInstrumentName(k);
        std::memcpy(preset.params, song.instruments[k].params, sizeof preset.params);
        presets.push_back(preset);
    }
    return true;
}

}  // namespace

int printPresetAsInstrument(const std::string& presetPath, const std::string& name) {
    // The name is checked before the preset is read; an empty name means one made from the
    // preset's file name.
    if (!name.empty() && !isInstrumentName(name)) return fail("quillmoor-songc: '" + name + "' is not a name");
    PresetBytes preset;
    std::string error;
    if (!readPreset(presetPath, preset, error)) return fail(error);
    std::string text = "# From the LV2 preset " + presetPath;
    if (!preset.label.empty()) text += " (\"" + preset.label + "\")";
    text += ", its ports rounded to bytes as the plugin rounds them.\n";
    text += "# The plugin's seed is not carried: a song image has no place for it.\n";
    text += "instrument " + (name.empty() ? instrumentNameOf(presetPath) : name) + "\n";
    text += instrumentSettingsText(preset.params);
    std::fputs(text.c_str(), stdout);
    // A failed flush of standard output becomes exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int writePresetBundle(const std::string& songPath, const std::string& dir) {
    std::vector<PresetSound> presets;
    std::string title, error;
    if (!songPresets(songPath, presets, title, error)) return fail(error);
    // A folder of its own: a new or empty one, or a bundle this wrote before
    // (written over). Never ~/.lv2 itself or another bundle.
    std::string manifestPath = dir + "/manifest.ttl";
    std::error_code failed;
    // A folder with a manifest is accepted only when that manifest mentions the plugin's URI; it
    // is read up to 16 MiB (1 << 24 bytes).
    if (statusOfPath(manifestPath).kind != PATH_MISSING) {
        std::vector<uint8_t> existing;
        PathStatus status;
        if (!readInputFile(manifestPath, 1u << 24, "a manifest", existing, status, error)) return fail(error);
        if (std::string(existing.begin(), existing.end()).find(PLUGIN_URI) == std::string::npos) {
            return fail(dir + ": holds another bundle (its manifest.ttl names no Quillmoor preset)");
        }
    } else if (std::filesystem::exists(dir, failed) && !std::filesystem::is_empty(dir, failed)) {
        return fail(dir + ": not empty and not a preset bundle; name a folder of its own, such as ~/.lv2/" +
                    stemOf(songPath) + ".lv2");
    }
    // Creates missing parents too; a folder that already exists is not an error here.
    std::filesystem::create_directories(dir, failed);
    if (failed) return fail(dir + ": " + failed.message());
    std::vector<std::string> files;
    for (PresetSound& preset : presets) {
        // The file is named from the bare instrument name before the label gets the title prefix:
        // "lead" becomes lead.ttl, labelled "Demo: lead".
        std::string file = preset.name + ".ttl";
        preset.name = title + ": " + preset.name;
        std::string text = presetFileTurtle(preset);
        if (!writeWholeFile(dir + "/" + file, text.data(), text.size(), error)) return fail(error);
        files.push_back(file);
    }
    // The manifest lists the preset files and is written only after all of them have been written.
    std::string manifest = presetBundleManifest(files);
    if (!writeWholeFile(manifestPath, manifest.data(), manifest.size(), error)) return fail(error);
    return 0;
}
