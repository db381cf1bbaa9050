// quillmoor-songc: compiles a piece's text source (.song) into a song image,
// as a binary file or as the C++ source the build embeds.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "midi_import.h"
#include "piece_events.h"
#include "piece_warnings.h"

namespace {

const char* const HELP_TEXT =
    "Compiles a Quillmoor piece source (.song) into a song image.\n"
    "\n"
    "usage: quillmoor-songc SOURCE [-o IMAGE] [--cpp FILE.cpp] [--report]\n"
    "\n"
    "  SOURCE        the text source: instruments, patterns, sections\n"
    "  -o IMAGE      write the binary song image\n"
    "  --cpp FILE    write a C++ source defining SONG_IMAGE and SONG_IMAGE_BYTES\n"
    "  --report      print each instrument's event count against its 'events' line\n"
    "                (also when the counts do not match)\n"
    "  --help        this text\n"
    "\n"
    "Errors name the source line: 'piece.song:12: what is wrong'.\n"
    "Exit status: 0 success, 1 bad source or failed output, 2 bad usage.\n";

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Writes through a temporary name so a failed run leaves no half file.
bool writeFile(const std::string& path, const void* data, size_t bytes) {
    std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(static_cast<const char*>(data), std::streamsize(bytes));
        if (!out) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int usage(const std::string& what) {
    std::fprintf(stderr, "quillmoor-songc: %s\n(see quillmoor-songc --help)\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sourcePath, imagePath, cppPath;
    bool report = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(HELP_TEXT, stdout);
            return 0;
        } else if (arg == "-o" || arg == "--cpp") {
            if (i + 1 >= argc) return usage(arg + " needs a file name");
            (arg == "-o" ? imagePath : cppPath) = argv[++i];
        } else if (arg == "--report") {
            report = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else if (sourcePath.empty()) {
            sourcePath = arg;
        } else {
            return usage("one source file only");
        }
    }
    if (sourcePath.empty()) return usage("no source file given");

    std::string text;
    if (!readFile(sourcePath, text)) {
        std::fprintf(stderr, "%s: cannot be read\n", sourcePath.c_str());
        return 1;
    }
    PieceSource source;
    PieceEvents events;
    std::string error, midiWarnings;
    if (!parsePieceSource(text, sourcePath, source, error) || !loadMidiLines(source, midiWarnings, error) ||
        !expandPiece(source, events, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::fputs((midiWarnings + pieceWarnings(source, events)).c_str(), stderr);
    if (report) std::fputs(eventCountTable(source, events).c_str(), stdout);
    std::string mismatches = eventCountMismatches(source, events);
    if (!mismatches.empty()) {
        std::fputs(mismatches.c_str(), stderr);
        return 1;
    }
    std::vector<uint8_t> image;
    if (!buildSongImage(source, events, image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (report) {
        uint32_t lastRow = 0;
        for (const std::vector<PieceEvent>& list : events.perInstrument) {
            if (!list.empty() && list.back().row > lastRow) lastRow = list.back().row;
        }
        std::printf("image: %zu bytes; last event at row %u; the sections end at row %u\n", image.size(),
                    lastRow, events.totalRows);
    }
    if (!imagePath.empty() && !writeFile(imagePath, image.data(), image.size())) {
        std::fprintf(stderr, "%s: cannot be written\n", imagePath.c_str());
        return 1;
    }
    if (!cppPath.empty()) {
        std::string cpp = songImageCpp(image, baseName(sourcePath), source.title);
        if (!writeFile(cppPath, cpp.data(), cpp.size())) {
            std::fprintf(stderr, "%s: cannot be written\n", cppPath.c_str());
            return 1;
        }
    }
    return 0;
}
