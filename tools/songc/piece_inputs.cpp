/*
 * Lists the files a piece reads, in this order: the source, each midi line's file, then each
 * instrument's preset, whose path the parser already joined to the source's folder; repeated paths
 * are kept.
 */
#include "piece_inputs.h"

#include "file_system.h"

std::vector<std::string> pieceInputFiles(const PieceSource& source) {
    std::vector<std::string> files = {source.fileName};
    // MIDI paths are written relative to the source's folder.
    for (const MidiLine& line : source.midiLines) {
        files.push_back(line.path[0] == '/' ? line.path : folderOf(source.fileName) + line.path);
    }
    for (const PieceInstrument& instrument : source.instruments) {
        if (!instrument.presetPath.empty()) files.push_back(instrument.presetPath);
    }
    return files;
}
