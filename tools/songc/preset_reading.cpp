/*
 * Keeps one process-wide preset reader that a program installs at start, and resolves a parsed
 * source's "from preset" instruments through it. readPreset hands off to the installed reader, or
 * fails with one line when none was installed. resolvePresets walks the instruments in source
 * order. Each instrument starts from either its preset's bytes or those of an earlier instrument
 * that already took preset bytes, and its own lines then keep the values they set.
 */
#include "preset_reading.h"

#include <cstring>
#include <vector>

#include "source_text.h"

// Null until setPresetReader is called, which makes readPreset refuse every preset.
static PresetReader installedReader = nullptr;

void setPresetReader(PresetReader reader) { installedReader = reader; }

bool readPreset(const std::string& path, PresetBytes& preset, std::string& error) {
    if (installedReader) return installedReader(path, preset, error);
    error = path + ": this build reads no LV2 presets (they need the LV2 host library, lilv); "
                   "compile the source with a quillmoor-songc that has it";
    return false;
}

bool resolvePresets(PieceSource& source, std::string& error) {
    std::vector<std::string> faults;
    std::string unused;
    // Instruments whose bytes come from a preset, directly or through the
    // instrument they copy.
    std::vector<bool> fromPreset(source.instruments.size(), false);
    for (size_t i = 0; i < source.instruments.size(); ++i) {
        PieceInstrument& instrument = source.instruments[i];
        uint8_t base[PIECE_PARAM_COUNT] = {};
        if (!instrument.presetPath.empty()) {
            PresetBytes preset;
            std::string fault;
            // Ties a failed preset's message to the instrument's line, collected in faults.
            LineReader r{source.fileName, instrument.line, faults, instrument.presetLineText, unused};
            // One that cannot be read stays defined, its bytes 0.
            if (readPreset(instrument.presetPath, preset, fault)) {
                std::memcpy(base, preset.params, sizeof base);
            } else {
                r.fail(fault);
            }
        } else if (instrument.copiedFrom >= 0 && fromPreset[size_t(instrument.copiedFrom)]) {
            std::memcpy(base, source.instruments[size_t(instrument.copiedFrom)].params, sizeof base);
        } else {
            continue;
        }
        fromPreset[i] = true;
        // The instrument's own lines keep what they set.
        for (uint32_t param = 0; param < PIECE_PARAM_COUNT; ++param) {
            // A parameter recorded on a line before the instrument's header takes the base byte;
            // one set on a later line keeps its own value.
            if (instrument.paramLines[param] < instrument.line) instrument.params[param] = base[param];
        }
    }
    error = joinErrors(faults, source.fileName);
    return faults.empty();
}
