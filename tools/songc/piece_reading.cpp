// The stages report "file:line:column: what" lines; they are merged in
// line order.
#include "piece_reading.h"

#include <vector>

#include "line_order.h"
#include "midi_import.h"

namespace {

const size_t MOST_ERRORS = 20;

}  // namespace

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
    if (errors.size() > MOST_ERRORS) {
        errors.resize(MOST_ERRORS);
        errors.push_back(fileName + ": stopping after " + std::to_string(MOST_ERRORS) + " errors");
    }
    error.clear();
    for (const std::string& e : errors) error += (error.empty() ? "" : "\n") + e;
    return false;
}
