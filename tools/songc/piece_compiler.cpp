// The compiler's driver: the stages in order. Each stage goes on past
// faults, and their "file:line:column: what" lines are merged in line
// order, so that one run reports every fault.
#include "piece_compiler.h"

#include <vector>

#include "image_writer.h"
#include "line_order.h"
#include "loudness_setting.h"
#include "midi_import.h"
#include "piece_checks.h"
#include "piece_parser.h"
#include "piece_warnings.h"
#include "source_text.h"

bool readPiece(const std::string& text, const std::string& fileName, PieceSource& source, PieceEvents& events,
               std::string& midiWarnings, std::string& error) {
    std::vector<std::string> errors;
    std::string stage;
    const bool parsed = parsePieceSource(text, fileName, source, stage);
    addMessages(stage, errors);
    // The parser stopped at its limit: the rest of the source was not read.
    if (errors.size() > MOST_ERRORS) {
        error = stage;
        return false;
    }
    // A faulty tempo line was reported; the expansion need not say it is missing.
    if (!parsed && !source.hasTempo) source.hasTempo = true;
    if (!loadMidiLines(source, midiWarnings, stage)) addMessages(stage, errors);
    if (!expandPiece(source, events, stage)) addMessages(stage, errors);
    if (errors.empty()) return true;
    putInLineOrder(errors, fileName);
    error = joinErrors(errors, fileName);
    return false;
}

bool compilePiece(const std::string& text, const std::string& fileName, std::vector<uint8_t>& image,
                  std::string& error, std::string* warnings, PieceLayout* layout) {
    PieceSource source;
    PieceEvents events;
    std::string midiWarnings;
    if (!readPiece(text, fileName, source, events, midiWarnings, error)) return false;
    if (warnings) *warnings = pieceWarnings(source, events, midiWarnings);
    if (layout) {
        layout->bars = events.bars;
        layout->instrumentNames.clear();
        for (const PieceInstrument& instrument : source.instruments) layout->instrumentNames.push_back(instrument.name);
    }
    std::string mismatches = eventCountMismatches(source, events);
    if (!mismatches.empty()) {
        error = mismatches;
        error.pop_back();
        return false;
    }
    // A "loudness" line's report is the command's to print.
    std::string loudness;
    return buildSongImage(source, events, image, error) &&
           (!source.loudness.set || reachLoudness(source, events, image, loudness, error));
}
