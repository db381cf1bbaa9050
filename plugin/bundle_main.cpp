// quillmoor-lv2-bundle: writes the plugin bundle's Turtle files, the presets
// made from the instruments of a piece source.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin/bundle_description.h"
#include "piece_source.h"
#include "piece_compiler.h"

static const char* const USAGE = "usage: quillmoor-lv2-bundle PIECE.song DIR";
static const char* const HELP =
    "Writes manifest.ttl, quillmoor.ttl and presets.ttl of the Quillmoor LV2 bundle into DIR,\n"
    "with one preset per instrument of the piece source, named after the instrument.\n";

// Binary mode writes the text byte for byte with no newline translation; the state is checked
// after close so that a failure while flushing the last bytes is reported too.
static bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (file) return true;
    std::fprintf(stderr, "quillmoor-lv2-bundle: cannot write %s\n", path.c_str());
    return false;
}

int main(int argc, char** argv) {
    // Help goes to standard output and exits 0; any other wrong count of arguments exits 2, while
    // read, parse and write failures exit 1.
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("%s\n\n%s", USAGE, HELP);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "quillmoor-lv2-bundle: expected a piece source and a folder\n%s\n", USAGE);
        return 2;
    }
    // The whole source is read into memory before parsing, and its path goes along to
    // readSourceTree with the text.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quillmoor-lv2-bundle: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    PieceSource source;
    std::string error;
    if (!readSourceTree(text.str(), argv[1], source, error)) {
        std::fprintf(stderr, "quillmoor-lv2-bundle: %s\n", error.c_str());
        return 1;
    }
    std::vector<PresetSound> presets;
    for (const PieceInstrument& instrument : source.instruments) {
        PresetSound preset;
        preset.name = instrument.name;
        preset.comment = instrument.sound;
        // Copies the 110 parameter bytes; the instrument's name and sound line become the preset's
        // label and comment.
        std::memcpy(preset.params, instrument.params, sizeof preset.params);
        presets.push_back(preset);
    }
    std::string dir = argv[2];
    // && stops at the first file that fails, so the files after it are not written and the only
    // message names the file that failed.
    bool ok = writeFile(dir + "/manifest.ttl", manifestTurtle(presets)) &&
              writeFile(dir + "/quillmoor.ttl", pluginTurtle()) &&
              writeFile(dir + "/presets.ttl", presetsTurtle(presets));
    return ok ? 0 : 1;
}
