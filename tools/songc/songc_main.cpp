// quillmoor-songc: compiles a piece's text source (.song) into a song image,
// as a binary file or as the C++ source the build embeds.
#include <cstdio>
#include <string>
#include <vector>

#include "input_file.h"
#include "output_file.h"
#include "piece_events.h"

namespace {

const char* const HELP_TEXT =
    "Compiles a Quillmoor piece source (.song) into a song image.\n"
    "\n"
    "usage: quillmoor-songc [-o IMAGE] [--cpp FILE.cpp] [--report] [--] SOURCE\n"
    "\n"
    "  SOURCE        the text source: instruments, patterns, sections\n"
    "  -o IMAGE      write the binary song image\n"
    "  --cpp FILE    write a C++ source defining SONG_IMAGE, SONG_IMAGE_BYTES and SONG_TITLE\n"
    "  --report      print each instrument's event count against its 'events' line\n"
    "                (also when the counts do not match)\n"
    "  --help        this text\n"
    "  --            ends the options: a source named '-x.song' follows it\n"
    "\n"
    "Errors name the source line: 'piece.song:12: what is wrong'.\n"
    "Exit status: 0 success, 1 bad source or failed output, 2 bad usage.\n";

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// File faults read like the source's own: "piece.song: is a directory".
int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

int usage(const std::string& what) {
    std::fprintf(stderr, "quillmoor-songc: %s\n(see quillmoor-songc --help)\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sourcePath, imagePath, cppPath;
    bool report = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!sourcePath.empty()) return usage("one source file only");
            sourcePath = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(HELP_TEXT, stdout);
            return 0;
        } else if (arg == "-o" || arg == "--cpp") {
            if (i + 1 >= argc) return usage(arg + " needs a file name");
            (arg == "-o" ? imagePath : cppPath) = argv[++i];
        } else if (arg == "--report") {
            report = true;
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (sourcePath.empty()) return usage("no source file given");

    std::string error;
    std::vector<uint8_t> bytes;
    PathStatus sourceStatus;
    if (!readInputFile(sourcePath, PIECE_SOURCE_MAX_BYTES, "a song source", bytes, sourceStatus, error)) {
        return fail(error);
    }
    for (const std::string& output : {imagePath, cppPath}) {
        if (!output.empty() && !outputIsNotInput(output, sourceStatus, sourcePath, error)) return fail(error);
    }
    std::string text(bytes.begin(), bytes.end());
    PieceSource source;
    PieceEvents events;
    if (!parsePieceSource(text, sourcePath, source, error) || !expandPiece(source, events, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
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
    if (!imagePath.empty() && !writeWholeFile(imagePath, image.data(), image.size(), error)) return fail(error);
    if (!cppPath.empty()) {
        std::string cpp = songImageCpp(image, baseName(sourcePath), source.title);
        if (!writeWholeFile(cppPath, cpp.data(), cpp.size(), error)) return fail(error);
    }
    return 0;
}
