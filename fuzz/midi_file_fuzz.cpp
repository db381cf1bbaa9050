// MIDI files from anywhere through the reader, and what it reads through
// the placement on rows and back through the writer: a file read, written
// and read again must hold the same events.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi_file.h"
#include "midi_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MidiFile file;
    std::string error;
    bool read = file.parse(data, size, error);
    // Every verdict says why when it refuses, in one line, and only then.
    if (read != error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    if (!read) return 0;
    for (uint32_t t = 0; t < file.tracks.size(); ++t) {
        std::vector<MidiPlacedNote> notes;
        std::string warnings;
        if (!importMidiTrack(file, t, 120, "fuzz.mid", notes, warnings, error)) continue;
        for (const MidiPlacedNote& n : notes) {
            if (n.length < 1 || n.note < 1 || n.note > 127 || n.velocity < 1 || n.velocity > 127) __builtin_trap();
        }
    }
    std::vector<uint8_t> bytes = file.write();
    MidiFile again;
    if (!again.parse(bytes.data(), bytes.size(), error) || again.tracks.size() != file.tracks.size()) __builtin_trap();
    for (size_t t = 0; t < file.tracks.size(); ++t) {
        const std::vector<MidiEvent>& a = file.tracks[t].events;
        const std::vector<MidiEvent>& b = again.tracks[t].events;
        if (a.size() != b.size()) __builtin_trap();
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].tick != b[i].tick || a[i].kind != b[i].kind || a[i].note != b[i].note ||
                a[i].velocity != b[i].velocity || a[i].tempo != b[i].tempo) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
