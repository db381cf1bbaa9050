// The compiler's driver: the stages in order. Each stage goes on past
// faults, and their "file:line:column: what" lines are merged in line
// order, so that one run reports every fault.
#include "piece_compiler.h"

#include <cstdlib>
#include <vector>

#include "image_writer.h"
#include "line_order.h"
#include "loudness_setting.h"
#include "midi_import.h"
#include "piece_checks.h"
#include "piece_parser.h"
#include "piece_warnings.h"
#include "preset_reading.h"
#include "source_text.h"

namespace {

// The line a message names ("file:12:5: ..."); 0 when it names none.
long lineOf(const std::string& message, const std::string& fileName) {
    if (message.compare(0, fileName.size() + 1, fileName + ":") != 0) return 0;
    return std::strtol(message.c_str() + fileName.size() + 1, nullptr, 10);
}

// The parser's messages with the presets' put in at their lines, as the
// parser said them when it read the presets itself.
std::vector<std::string> mergeByLine(const std::vector<std::string>& parsed, const std::vector<std::string>& presets,
                                     const std::string& fileName) {
    std::vector<std::string> merged;
    size_t p = 0;
    for (const std::string& preset : presets) {
        while (p < parsed.size() && lineOf(parsed[p], fileName) <= lineOf(preset, fileName)) merged.push_back(parsed[p++]);
        merged.push_back(preset);
    }
    merged.insert(merged.end(), parsed.begin() + long(p), parsed.end());
    return merged;
}

// Parses and reads the presets; errors gets both stages' messages in line
// order. False when they reach the limit: the parser stops there, and error
// holds the first MOST_ERRORS and a line saying so.
bool parseAndResolve(const std::string& text, const std::string& fileName, PieceSource& source,
                     std::vector<std::string>& errors, std::string& error) {
    std::string stage;
    std::vector<std::string> parsed, presets;
    const bool parsedWhole = parsePieceSource(text, fileName, source, stage);
    addMessages(stage, parsed);
    const bool stopped = parsed.size() > MOST_ERRORS;
    if (stopped) parsed.pop_back();  // its line saying it stopped
    // A faulty tempo line was reported; the expansion need not say it is missing.
    if (!parsedWhole && !source.hasTempo) source.hasTempo = true;
    if (!resolvePresets(source, stage)) addMessages(stage, presets);
    errors = mergeByLine(parsed, presets, fileName);
    if (!stopped && errors.size() < MOST_ERRORS) return true;
    error = joinErrors(errors, fileName, true);
    return false;
}

// Every stage's messages in line order, up to the limit.
bool reportErrors(std::vector<std::string>& errors, const std::string& fileName, std::string& error) {
    if (errors.empty()) return true;
    putInLineOrder(errors, fileName);
    error = joinErrors(errors, fileName);
    return false;
}

}  // namespace

bool readSourceTree(const std::string& text, const std::string& fileName, PieceSource& source, std::string& error) {
    std::vector<std::string> errors;
    if (!parseAndResolve(text, fileName, source, errors, error)) return false;
    error = joinErrors(errors, fileName);
    return errors.empty();
}

bool readPiece(const std::string& text, const std::string& fileName, PieceSource& source, PieceEvents& events,
               std::string& midiWarnings, std::string& error, const PieceReading& reading) {
    std::vector<std::string> errors;
    std::string stage;
    if (!parseAndResolve(text, fileName, source, errors, error)) return false;
    if (!loadMidiLines(source, midiWarnings, stage, reading.readMidi, reading.midiContext)) addMessages(stage, errors);
    if (!expandPiece(source, events, stage)) addMessages(stage, errors);
    return reportErrors(errors, fileName, error);
}

bool compilePiece(const std::string& text, const std::string& fileName, std::vector<uint8_t>& image,
                  std::string& error, std::string* warnings, PieceLayout* layout, const PieceReading& reading) {
    PieceSource source;
    PieceEvents events;
    std::string midiWarnings;
    if (!readPiece(text, fileName, source, events, midiWarnings, error, reading)) return false;
    const bool leaveLoudness = source.loudness.set && reading.reachLoudness == nullptr;
    if (leaveLoudness) {
        midiWarnings += sourcePlace(fileName, source.loudness.line) +
                        "warning: loudness is set by the native compiler only: the volumes stay as written\n";
    }
    if (warnings) *warnings = shortenQuotedWords(pieceWarnings(source, events, midiWarnings));
    if (layout) {
        layout->bars = events.bars;
        layout->instrumentNames.clear();
        for (const PieceInstrument& instrument : source.instruments) layout->instrumentNames.push_back(instrument.name);
        layout->title = source.title;
        layout->sections.clear();
        for (const PieceSection& section : source.sections) layout->sections.emplace_back(section.name, section.bars);
        layout->totalRows = events.totalRows;
    }
    std::string mismatches = eventCountMismatches(source, events);
    if (!mismatches.empty()) {
        error = shortenQuotedWords(mismatches);
        error.pop_back();
        return false;
    }
    // A "loudness" line's report is the command's to print.
    std::string loudness;
    if (buildSongImage(source, events, image, error) &&
        (!source.loudness.set || leaveLoudness || reading.reachLoudness(source, events, image, loudness, error))) {
        return true;
    }
    error = shortenQuotedWords(error);
    return false;
}
