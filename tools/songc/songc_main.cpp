// quillmoor-songc: compiles a piece's text source (.song) into a song image,
// as a binary file or as the C++ source the build embeds; writes a song's
// notes as a MIDI file, and turns an image back into a source.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decompiler.h"
#include "input_file.h"
#include "midi_export.h"
#include "midi_import.h"
#include "output_file.h"
#include "loudness_setting.h"
#include "piece_events.h"
#include "piece_compiler.h"
#include "image_writer.h"
#include "piece_checks.h"
#include "piece_inputs.h"
#include "piece_warnings.h"
#include "preset_commands.h"
#include "source_text.h"
#if QUILLMOOR_LV2_PRESETS
#include "lv2_preset_reader.h"
#endif
#include "synth/param_reference.h"

namespace {

// The exit statuses listed at the end match the program: usage() returns 2, and fail() and the
// command failures return 1.
const char* const HELP_TEXT =
    "Compiles a Quillmoor piece source (.song) into a song image.\n"
    "\n"
    "usage: quillmoor-songc [-o IMAGE] [--cpp FILE.cpp] [--report] [--export-midi OUT.mid] [--] SOURCE\n"
    "       quillmoor-songc --decompile IMAGE [--units] [--title TEXT] [-o SOURCE] [--export-midi OUT.mid]\n"
    "       quillmoor-songc --params [-o FILE.md]\n"
    "       quillmoor-songc --midi-info FILE.mid\n"
    "       quillmoor-songc --from-preset FILE.ttl [--name NAME]\n"
    "       quillmoor-songc --lv2-presets SONG DIR\n"
    "\n"
    "  SOURCE            the text source: instruments, patterns, sections\n"
    "  -o IMAGE          write the binary song image\n"
    "  --cpp FILE        write a C++ source defining SONG_IMAGE and SONG_IMAGE_BYTES\n"
    "  --report          print each instrument's event count against its 'events' line\n"
    "                    (also when the counts do not match)\n"
    "  --export-midi F   write the song's notes as a type-1 MIDI file: track 0 the\n"
    "                    tempo, track k+1 instrument k, named after it\n"
    "  --decompile IMAGE write a source that compiles to IMAGE (to standard output,\n"
    "                    or to -o SOURCE); with --export-midi the source reads its\n"
    "                    notes from the MIDI file written beside it\n"
    "  --title TEXT      with --decompile: the title line (an image holds no title;\n"
    "                    without it the title is the image's file name)\n"
    "  --units           with --decompile: parameter values in their units (800Hz,\n"
    "                    -6dB, 120ms) where a value compiles back to the byte\n"
    "  --params          print the parameter reference (Markdown): each parameter's\n"
    "                    group, what it does, its words and its values in ms, Hz,\n"
    "                    semitones or dB at bytes 0, 25, 50, 75 and 100, and the units\n"
    "                    a source may write it in\n"
    "  --midi-info F     list the MIDI file's tracks (number, name, notes, channels,\n"
    "                    first and last bar) and its tempo, for 'midi' lines\n"
    "  --depfile F       write F, a make rule naming every file the source reads\n"
    "                    (the source, its MIDI files and presets), for the build to notice\n"
    "                    an edited one; needs -o or --cpp\n"
    "  --from-preset F   print an instrument block made from the plugin's preset F or\n"
    "                    its state saved with a session (F a file, or a folder that\n"
    "                    holds state.ttl), as LV2 hosts write them; named NAME or\n"
    "                    after the file; in a source: instrument NAME from preset \"F\"\n"
    "  --lv2-presets SONG DIR\n"
    "                    write a bundle of presets of the plugin into DIR, one per\n"
    "                    instrument of SONG (a .song source or an image), labelled\n"
    "                    \"Title: instrument\"; hosts list it when DIR is under ~/.lv2\n"
    "  --help            this text\n"
    "  --                ends the options: a source named '-x.song' follows it\n"
    "\n"
    "Errors name the source line and column: 'piece.song:12:5: what is wrong', every\n"
    "one of them (up to 20); warnings name the line, as 'piece.song:12: warning: ...'\n"
    "(they do not stop the compiler).\n"
    "Exit status: 0 success, 1 bad source or failed output, 2 bad usage.\n";

// Splits only at '/': "out/piece.song" gives "piece.song".
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// File faults read like the source's own: "piece.song: is a directory".
int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// Reports its own faults on standard error and returns false; a parse that succeeds may still
// print one warning per line.
bool readImage(const std::string& path, SongImageFile& song, PathStatus& status) {
    std::string error, warnings;
    std::vector<uint8_t> bytes;
    if (!readInputFile(path, SONG_IMAGE_MAX_BYTES, "a song image", bytes, status, error)) {
        fail(error);
        return false;
    }
    if (!song.parse(bytes.data(), bytes.size(), error, &warnings)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    size_t start = 0;
    // Splits the warnings at newlines; a last line without '\n' runs to the end, and setting start
    // to the size ends the loop. "a\nb" prints two lines.
    while (start < warnings.size()) {
        size_t end = warnings.find('\n', start);
        std::fprintf(stderr, "%s: warning: %s (a source keeps only what the engine reads)\n", path.c_str(),
                     warnings.substr(start, end - start).c_str());
        start = end == std::string::npos ? warnings.size() : end + 1;
    }
    return true;
}

// A dot at position 0 is kept, so ".song" is returned unchanged.
std::string withoutExtension(const std::string& name) {
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The MIDI file as the decompiled source names it: relative to the
// source's folder when the source goes to a file.
std::string midiPathFromSource(const std::string& midiPath, const std::string& sourcePath) {
    // An empty path or "-" means the source goes to standard output, so the MIDI path is kept as
    // typed.
    if (sourcePath.empty() || sourcePath == "-") return midiPath;
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::path folder = fs::absolute(fs::path(sourcePath), failed).parent_path();
    fs::path relative = fs::proximate(fs::absolute(fs::path(midiPath), failed), folder, failed);
    // Returns the relative path with '/' separators, such as "piece.mid" for out/piece.mid beside
    // out/piece.song; on a reported failure the path is kept as given.
    return failed ? midiPath : relative.generic_string();
}

// --decompile: the image back to a source, and its notes as MIDI when asked.
int decompile(const std::string& imagePath, const std::string& sourcePath, const std::string& midiPath, bool units,
              const std::string& title) {
    SongImageFile song;
    PathStatus imageStatus;
    if (!readImage(imagePath, song, imageStatus)) return 1;
    std::string error;
    // Neither the source nor the MIDI file may be the image being read.
    for (const std::string& output : {sourcePath, midiPath}) {
        if (!output.empty() && !outputIsNotInput(output, imageStatus, imagePath, error)) return fail(error);
    }
    std::vector<std::string> names;
    for (size_t k = 0; k < song.instruments.size(); ++k) names.push_back(decompiledInstrumentName(k));
    DecompileOptions options;
    // Without --title, the image's file name minus its extension, and the source is told the title
    // came from there.
    options.title = title.empty() ? withoutExtension(baseName(imagePath)) : title;
    options.titleFromFileName = title.empty();
    options.units = units;
    if (!midiPath.empty()) options.midiPath = midiPathFromSource(midiPath, sourcePath);
    std::string text = decompileSong(song, options);
    // With --export-midi the source reads its notes from a MIDI file that is written only later,
    // so the round-trip check runs only without it.
    if (midiPath.empty()) {
        // The source must give the image back; anything else is a fault here.
        std::vector<uint8_t> expected, compiled;
        // Rewrites the parsed image and compiles the new source; any fault or byte difference
        // fails the command, with "different bytes" when no error text was set.
        if (!song.write(expected, error) || !compilePiece(text, "decompiled.song", compiled, error) ||
            compiled != expected) {
            std::fprintf(stderr, "%s: the decompiled source does not compile back to the image (%s)\n",
                         imagePath.c_str(), error.empty() ? "different bytes" : error.c_str());
            return 1;
        }
    }
    std::string warnings;
    std::vector<uint8_t> midi;
    // The MIDI file is built before any output is written, and its warnings go to standard error.
    if (!midiPath.empty()) midi = songToMidi(song, names, options.title, imagePath, warnings).write();
    std::fputs(warnings.c_str(), stderr);
    if (!midiPath.empty() && !writeWholeFile(midiPath, midi.data(), midi.size(), error)) return fail(error);
    // Without -o the source goes to standard output, and a failed flush gives status 1.
    if (sourcePath.empty()) {
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!writeWholeFile(sourcePath, text.data(), text.size(), error)) return fail(error);
    return 0;
}

// --midi-info: what a 'midi' line could take from the file.
int midiInfo(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    PathStatus status;
    if (!readInputFile(path, MIDI_FILE_MAX_BYTES, "a MIDI file", bytes, status, error)) return fail(error);
    MidiFile file;
    if (!file.parse(bytes.data(), bytes.size(), error)) return fail(path + ": " + error);
    // The format and track count come first, then the per-track lines.
    std::printf("%s: format %u, %zu track(s)\n%s", path.c_str(), unsigned(file.format), file.tracks.size(),
                midiInfoText(file).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// A path as make reads it: spaces, '#' and '$' escaped.
std::string makePath(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        if (c == ' ' || c == '#') escaped += '\\';
        if (c == '$') escaped += '$';
        escaped += c;
    }
    return escaped;
}

// --depfile: "target: source midi files..." so that the build reruns the
// compiler when any file the source reads changes.
bool writeDepfile(const std::string& path, const std::string& target, const PieceSource& source, std::string& error) {
    const std::vector<std::string> files = pieceInputFiles(source);
    std::string rule = makePath(target) + ":";
    // The first file goes on the target's line and each later one on a continuation line:
    // "out.bin: a.song \\\n  a.mid\n".
    for (size_t i = 0; i < files.size(); ++i) rule += (i == 0 ? " " : " \\\n  ") + makePath(files[i]);
    rule += "\n";
    return writeWholeFile(path, rule.data(), rule.size(), error);
}

// Exit status 2 marks a bad command line, unlike 1 for a bad source or failed output.
int usage(const std::string& what) {
    std::fprintf(stderr, "quillmoor-songc: %s\n(see quillmoor-songc --help)\n", what.c_str());
    return 2;
}

// What the command line asks for.
struct Options {
    std::string sourcePath, imagePath, cppPath, midiPath, decompilePath, midiInfoPath, depfilePath;
    std::string presetPath, presetName, presetsSong, presetsDir, title;
    // Set by --from-preset, --name or --lv2-presets, so that runOtherCommand can check they stand
    // alone.
    bool presetOptions = false;
    bool report = false, params = false, units = false;
    bool help = false;
};

// Reads the arguments; a nonzero exit status (usage printed) when they are
// not understood.
int readOptions(int argc, char** argv, Options& o) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // After "--" every argument is a source, and so is "-" alone or any text that does not
        // start with '-'.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!o.sourcePath.empty()) return usage("one source file only");
            o.sourcePath = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Reading stops here, so arguments after --help are never checked.
            o.help = true;
            return 0;
        } else if (arg == "-o" || arg == "--cpp") {
            // Each option with a value takes the next argument; a repeated option keeps the last
            // value.
            if (i + 1 >= argc) return usage(arg + " needs a file name");
            (arg == "-o" ? o.imagePath : o.cppPath) = argv[++i];
        } else if (arg == "--midi-info" || arg == "--depfile") {
            if (i + 1 >= argc) return usage(arg + " needs a file name");
            (arg == "--midi-info" ? o.midiInfoPath : o.depfilePath) = argv[++i];
        } else if (arg == "--export-midi" || arg == "--decompile") {
            if (i + 1 >= argc) return usage(arg + " needs a file name");
            (arg == "--export-midi" ? o.midiPath : o.decompilePath) = argv[++i];
        } else if (arg == "--from-preset" || arg == "--name") {
            if (i + 1 >= argc) return usage(arg + " needs " + (arg == "--name" ? "a name" : "a file name"));
            (arg == "--name" ? o.presetName : o.presetPath) = argv[++i];
            o.presetOptions = true;
        } else if (arg == "--lv2-presets") {
            // Takes both following arguments, the song and then the folder.
            if (i + 2 >= argc) return usage("--lv2-presets needs a song and a folder");
            o.presetsSong = argv[++i];
            o.presetsDir = argv[++i];
            o.presetOptions = true;
        } else if (arg == "--report" || arg == "--params" || arg == "--units") {
            (arg == "--report" ? o.report : arg == "--params" ? o.params : o.units) = true;
        } else if (arg == "--title") {
            if (i + 1 >= argc) return usage("--title needs a text");
            o.title = argv[++i];
        } else {
            return usage("unknown option " + arg);
        }
    }
    return 0;
}

// The commands other than compiling a source; -1 when the options ask for
// a compile.
int runOtherCommand(int argc, const Options& o) {
    if (!o.midiInfoPath.empty()) {
        // An argc of 3 means the program, --midi-info and its file, with nothing else.
        if (argc != 3) return usage("--midi-info takes one MIDI file and nothing else");
        return midiInfo(o.midiInfoPath);
    }
    if (o.presetOptions) {
        bool alone = o.sourcePath.empty() && o.imagePath.empty() && o.cppPath.empty() && o.midiPath.empty() &&
                     o.decompilePath.empty() && o.depfilePath.empty() && !o.report && !o.params;
        // Exactly one of --from-preset and --lv2-presets must be given, and --name only goes with
        // --from-preset.
        if (!alone || o.presetPath.empty() == o.presetsSong.empty() || (!o.presetName.empty() && o.presetPath.empty())) {
            return usage("--from-preset FILE [--name NAME] and --lv2-presets SONG DIR each stand alone");
        }
        return o.presetPath.empty() ? writePresetBundle(o.presetsSong, o.presetsDir)
                                    : printPresetAsInstrument(o.presetPath, o.presetName);
    }
    if (o.params) {
        // -o is the one option allowed here, naming the reference's output file.
        if (!o.sourcePath.empty() || !o.cppPath.empty() || !o.midiPath.empty() || !o.decompilePath.empty() || o.report) {
            return usage("--params takes only -o FILE beside it");
        }
        std::string text = parameterReferenceText(), error;
        if (o.imagePath.empty()) {
            std::fputs(text.c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        return writeWholeFile(o.imagePath, text.data(), text.size(), error) ? 0 : fail(error);
    }
    if (!o.decompilePath.empty()) {
        // Here -o names the source to write and --export-midi the MIDI file written beside it.
        if (!o.sourcePath.empty() || !o.cppPath.empty() || o.report) {
            return usage("--decompile takes an image, and only -o and --export-midi beside it");
        }
        return decompile(o.decompilePath, o.imagePath, o.midiPath, o.units, o.title);
    }
    if (o.units || !o.title.empty()) return usage(std::string(o.units ? "--units" : "--title") + " goes with --decompile");
    if (o.sourcePath.empty()) return usage("no source file given");
    // The make rule's target is the -o or --cpp output, so one of them is needed.
    if (!o.depfilePath.empty() && o.cppPath.empty() && o.imagePath.empty()) return usage("--depfile needs -o or --cpp");
    // -1 cannot be an exit status, so main reads it as a request to compile.
    return -1;
}

// --report's last line.
void printImageReport(const PieceEvents& events, const std::vector<uint8_t>& image) {
    // The largest row among the instruments' last events, set against the row where the sections
    // end.
    uint32_t lastRow = 0;
    for (const std::vector<PieceEvent>& list : events.perInstrument) {
        if (!list.empty() && list.back().row > lastRow) lastRow = list.back().row;
    }
    std::printf("image: %zu bytes; last event at row %u; the sections end at row %u\n", image.size(), lastRow,
                events.totalRows);
}

bool writeMidiExport(const Options& o, const PieceSource& source, const std::vector<uint8_t>& image,
                     std::string& error) {
    SongImageFile song;
    std::vector<std::string> names;
    for (const PieceInstrument& instrument : source.instruments) names.push_back(instrument.name);
    std::string warnings;
    song.parse(image.data(), image.size(), error);
    std::vector<uint8_t> midi = songToMidi(song, names, source.title, o.sourcePath, warnings, barRunsOf(source)).write();
    std::fputs(warnings.c_str(), stderr);
    return writeWholeFile(o.midiPath, midi.data(), midi.size(), error);
}

// Writes what the options ask for of a compiled piece.
int writeOutputs(const Options& o, const PieceSource& source, const std::vector<uint8_t>& image) {
    std::string error;
    // The MIDI file is written first, then the image, the C++ source and the dependency file.
    if (!o.midiPath.empty() && !writeMidiExport(o, source, image, error)) return fail(error);
    if (!o.imagePath.empty() && !writeWholeFile(o.imagePath, image.data(), image.size(), error)) return fail(error);
    if (!o.cppPath.empty()) {
        std::string cpp = songImageCpp(image, baseName(o.sourcePath), source.title);
        if (!writeWholeFile(o.cppPath, cpp.data(), cpp.size(), error)) return fail(error);
    }
    if (!o.depfilePath.empty() &&
        !writeDepfile(o.depfilePath, o.cppPath.empty() ? o.imagePath : o.cppPath, source, error)) {
        return fail(error);
    }
    return 0;
}

// The compiler's own command: the stages of piece_compiler.h one by one,
// so that each one's messages are printed as they come.
int compileSource(const Options& o) {
    std::string error;
    std::vector<uint8_t> bytes;
    PathStatus sourceStatus;
    if (!readInputFile(o.sourcePath, PIECE_SOURCE_MAX_BYTES, "a song source", bytes, sourceStatus, error)) {
        return fail(error);
    }
    // No output may be the source itself, as checked on the read file's status.
    for (const std::string& output : {o.imagePath, o.cppPath, o.midiPath}) {
        if (!output.empty() && !outputIsNotInput(output, sourceStatus, o.sourcePath, error)) return fail(error);
    }
    std::string text(bytes.begin(), bytes.end());
    PieceSource source;
    PieceEvents events;
    std::string midiWarnings;
    // The error holds every fault already joined into lines, printed as it is.
    if (!readPiece(text, o.sourcePath, source, events, midiWarnings, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Warnings are printed but do not stop the compile.
    std::fputs(shortenQuotedWords(pieceWarnings(source, events, midiWarnings)).c_str(), stderr);
    // With --report, the table is printed even when the counts do not match, before the mismatch
    // stops the compile with status 1.
    if (o.report) std::fputs(eventCountTable(source, events).c_str(), stdout);
    std::string mismatches = eventCountMismatches(source, events);
    if (!mismatches.empty()) {
        std::fputs(mismatches.c_str(), stderr);
        return 1;
    }
    std::vector<uint8_t> image;
    std::string loudness;
    // The loudness stage runs only when the source sets a loudness, and works on the image just
    // built.
    if (!buildSongImage(source, events, image, error) ||
        (source.loudness.set && !reachLoudness(source, events, image, loudness, error))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Any loudness message goes to standard error before the outputs are written.
    std::fputs(loudness.c_str(), stderr);
    if (o.report) printImageReport(events, image);
    return writeOutputs(o, source, image);
}

}  // namespace

int main(int argc, char** argv) {
#if QUILLMOOR_LV2_PRESETS
    // Builds with lilv install their preset reader before any command runs; other builds refuse
    // presets.
    setPresetReader(readLv2Preset);
#endif
    Options options;
    // Any nonzero status from reading the arguments is a usage fault, already printed.
    int status = readOptions(argc, argv, options);
    if (status != 0) return status;
    if (options.help) {
        std::fputs(HELP_TEXT, stdout);
        return 0;
    }
    status = runOtherCommand(argc, options);
    // A negative status means no other command ran, so the source is compiled.
    return status >= 0 ? status : compileSource(options);
}
