// Notes are paired per channel and note, the first note-on with the first
// note-off after it; a quarter note is a beat of the song (four rows unless
// the source says "beat N").
#include "midi_import.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "bar_map.h"
#include "input_file.h"
#include "source_text.h"

namespace {

// The largest row a 32-bit row number can hold; placed notes must end at or before it.
const uint64_t LAST_ROW = 4294967295u;
const double MICROSECONDS_PER_MINUTE = 60e6;

// One paired note in file ticks; order is its note-on's position among the track's notes.
struct TickNote {
    uint64_t start;
    uint64_t end;
    uint8_t note;
    uint8_t velocity;
    size_t order;
};

// The nearest row, halves rounded up; moved when more than a quarter of a
// row away from it.
uint64_t rowOf(uint64_t tick, uint64_t ticksPerQuarter, uint64_t rowsPerQuarter, bool& moved) {
    // Rounds rowsPerQuarter·tick/ticksPerQuarter to the nearest row, with halves going up. At 96
    // ticks and 4 rows a quarter, tick 30 gives row 1 (1.25 rows, 6 ticks off, not moved) and tick
    // 36 gives row 2 (1.5 rows, 12 ticks off, moved).
    uint64_t scaled = rowsPerQuarter * tick;
    uint64_t row = (2 * scaled + ticksPerQuarter) / (2 * ticksPerQuarter);
    uint64_t exact = row * ticksPerQuarter;
    uint64_t distance = exact > scaled ? exact - scaled : scaled - exact;
    // moved is only ever set, never cleared, so one flag can collect both the start and the end of
    // a note.
    if (4 * distance > ticksPerQuarter) moved = true;
    return row;
}

std::string beatsText(uint64_t tick, uint64_t ticksPerQuarter) {
    std::ostringstream text;
    text << double(tick) / double(ticksPerQuarter);
    return text.str();
}


}  // namespace

bool importMidiTrack(const MidiFile& file, uint32_t track, uint32_t songTempo, const std::string& where,
                     std::vector<MidiPlacedNote>& notes, std::string& warnings, std::string& error,
                     const MidiSelection& selection) {
    notes.clear();
    if (track >= file.tracks.size()) {
        error = where + " has " + std::to_string(file.tracks.size()) + " track(s), numbered from 0; there is no track " +
                std::to_string(track) + ". Its tracks:\n" + midiInfoText(file);
        // Drops the trailing newline from the track list, so the message ends on its last track.
        error.pop_back();
        return false;
    }
    // The bars taken, in ticks of the file: [firstTick, endTick).
    const uint64_t barTicks = file.ticksPerBar();
    // Bars count from 0: at 384 ticks a bar, bars 2 to 3 take ticks [768, 1536).
    const uint64_t firstTick = selection.range ? selection.firstBar * barTicks : 0;
    const uint64_t endTick = selection.range ? (uint64_t(selection.lastBar) + 1) * barTicks : UINT64_MAX;
    std::string warn = where + ": warning: ";

    std::set<uint32_t> tempos;
    for (const MidiTrack& t : file.tracks) {
        for (const MidiEvent& e : t.events) {
            // Tempos are kept as whole beats per minute, 500000 microseconds giving 120; the set
            // yields the slowest and the fastest for the warning.
            if (e.kind == MIDI_TEMPO) tempos.insert(uint32_t(std::lround(MICROSECONDS_PER_MINUTE / e.tempo)));
        }
    }
    if (tempos.empty()) tempos.insert(uint32_t(std::lround(MICROSECONDS_PER_MINUTE / MIDI_DEFAULT_TEMPO)));
    // Once a file's tempo has been reported, later imports of the same file add no tempo warning.
    if (selection.tempoSaid) {
        // Said once per file, at its first line.
    } else if (tempos.size() > 1) {
        warnings += warn + "the file changes tempo (" + std::to_string(*tempos.begin()) + " to " +
                    std::to_string(*tempos.rbegin()) + " beats per minute); its notes are placed by beats at the song's " +
                    std::to_string(songTempo) + "\n";
    } else if (*tempos.begin() != songTempo) {
        warnings += warn + "the file's tempo is " + std::to_string(*tempos.begin()) +
                    " beats per minute, the song's " + std::to_string(songTempo) +
                    "; its notes are placed by beats\n";
    }

    const MidiTrack& source = file.tracks[track];
    // Each channel and note has its own queue, so two note-ons before their note-offs are released
    // first in, first out.
    std::map<uint32_t, std::vector<size_t>> open;  // channel * 128 + note -> notes waiting for their off
    std::vector<TickNote> held;
    uint32_t strayOffs = 0, unreleased = 0, noteZero = 0;
    for (const MidiEvent& e : source.events) {
        uint32_t key = uint32_t(e.channel) * 128 + e.note;
        if (e.note == 0) {
            noteZero += e.kind == MIDI_NOTE_ON;  // the engine never plays note 0
            continue;
        }
        if (e.kind == MIDI_NOTE_ON) {
            open[key].push_back(held.size());
            held.push_back({e.tick, 0, e.note, e.velocity, held.size()});
        } else if (e.kind == MIDI_NOTE_OFF) {
            std::vector<size_t>& waiting = open[key];
            if (waiting.empty()) {
                ++strayOffs;
                continue;
            }
            // The oldest waiting note-on on this key takes the note-off.
            held[waiting.front()].end = e.tick;
            waiting.erase(waiting.begin());
        }
    }
    for (auto& entry : open) {
        for (size_t index : entry.second) {
            // Notes never released last until the track's end tick.
            held[index].end = source.endTick;
            ++unreleased;
        }
    }

    uint32_t moved = 0, outside = 0;
    uint64_t firstMovedTick = 0;
    for (const TickNote& n : held) {
        // Only the start decides whether a note falls inside the chosen bars; a note that runs
        // past the last bar is cut at endTick below.
        if (n.start < firstTick || n.start >= endTick) {
            ++outside;
            continue;
        }
        bool shifted = false;
        // Ticks are counted from the first chosen bar, and the result is shifted to the song row
        // where the line places it.
        uint64_t row = selection.atRow + rowOf(n.start - firstTick, file.ticksPerQuarter, selection.rowsPerQuarter, shifted);
        uint64_t end = selection.atRow +
                       rowOf(std::min(n.end, endTick) - firstTick, file.ticksPerQuarter, selection.rowsPerQuarter, shifted);
        // A note that rounds to zero length is given one row and counted as moved.
        if (end <= row) {
            end = row + 1;
            shifted = true;
        }
        if (shifted && moved++ == 0) firstMovedTick = n.start;
        // Since row is at most end, checking end keeps both casts to 32 bits in range.
        if (end > LAST_ROW) {
            error = where + ": a note at beat " + beatsText(n.start, file.ticksPerQuarter) +
                    " ends beyond the last row a song image can reach";
            return false;
        }
        notes.push_back({uint32_t(row), uint32_t(end - row), n.note, n.velocity});
    }

    // The engine's note-off ends every voice of its note, so a note that
    // starts while the same note still sounds ends the earlier one there.
    std::stable_sort(notes.begin(), notes.end(), [](const MidiPlacedNote& a, const MidiPlacedNote& b) {
        // Sorting by note, then row, puts each note's repeats side by side; the stable sort keeps
        // file order for equal rows.
        return a.note != b.note ? a.note < b.note : a.row < b.row;
    });
    uint32_t overlaps = 0;
    std::vector<MidiPlacedNote> kept;
    for (const MidiPlacedNote& n : notes) {
        // Example: note 60 at row 0 for 8 rows, then note 60 at row 4 for 4 rows: the first is cut
        // to 4 rows and both are kept. Two starts on the same row merge into one note with the
        // longer length.
        if (!kept.empty() && kept.back().note == n.note && n.row < kept.back().row + kept.back().length) {
            ++overlaps;
            MidiPlacedNote& earlier = kept.back();
            if (n.row == earlier.row) {
                earlier.length = std::max(earlier.length, n.length);
                continue;
            }
            earlier.length = n.row - earlier.row;
        }
        kept.push_back(n);
    }
    // The notes go back into row order; within a row the stable sort keeps their note order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const MidiPlacedNote& a, const MidiPlacedNote& b) { return a.row < b.row; });
    notes = kept;

    // No held notes means the track itself has no note-on apart from note 0; notes empty with held
    // notes can happen only when a bar range excludes them all.
    if (held.empty()) {
        warnings += warn + "track " + std::to_string(track) +
                    (source.name.empty() ? "" : " ('" + source.name + "')") +
                    " has no notes, so nothing is imported (quillmoor-songc --midi-info lists the tracks)\n";
    } else if (notes.empty()) {
        warnings += warn + "bars " + std::to_string(selection.firstBar) + "-" + std::to_string(selection.lastBar) +
                    " of track " + std::to_string(track) + " hold no notes, so nothing is imported\n";
    }
    if (moved > 0) {
        warnings += warn + std::to_string(moved) + " note(s) moved by more than a quarter of a row to fit the rows, " +
                    "the first at beat " + beatsText(firstMovedTick, file.ticksPerQuarter) + "\n";
    }
    if (noteZero > 0) {
        warnings += warn + std::to_string(noteZero) + " note(s) numbered 0, outside 1 to 127, are left out\n";
    }
    if (overlaps > 0) {
        warnings += warn + std::to_string(overlaps) +
                    " note(s) start while the same note still sounds; the earlier one ends there\n";
    }
    if (unreleased > 0) {
        warnings += warn + std::to_string(unreleased) + " note(s) are never released; they end with the track\n";
    }
    if (strayOffs > 0) {
        warnings += warn + std::to_string(strayOffs) + " note-off(s) with no note sounding are left out\n";
    }
    return true;
}

bool readMidiFromDisk(void*, const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
    PathStatus status;
    // Only files: a pipe or a terminal named here would wait for input.
    if (statusOfPath(path).kind == PATH_OTHER) {
        problem = path + ": is not a file";
        return false;
    }
    return readInputFile(path, MIDI_FILE_MAX_BYTES, "a MIDI file", bytes, status, problem);
}

bool loadMidiLines(PieceSource& source, std::string& warnings, std::string& error, MidiBytesReader read,
                   void* context) {
    const BarMap bars{barRunsOf(source)};
    // Every line's fault is reported, not only the first.
    std::string faults;
    std::set<std::string> tempoSaid;  // files whose tempo was reported
    auto fault = [&](const std::string& what) { faults += (faults.empty() ? "" : "\n") + what; };
    for (MidiLine& line : source.midiLines) {
        // A relative path is taken from the source file's folder, not from the working directory.
        std::string path = line.path[0] == '/' ? line.path : folderOf(source.fileName) + line.path;
        // where leaves out the column and prefixes warnings; errorWhere adds the column of the
        // file's name for faults.
        std::string where = sourcePlace(source.fileName, line.line) + line.path;
        std::string errorPlace = sourcePlace(source.fileName, line.line, size_t(line.column));
        std::string errorWhere = errorPlace + line.path;
        std::vector<uint8_t> bytes;
        std::string problem;
        if (!read(context, path, bytes, problem)) {
            fault(errorPlace + problem);
            continue;
        }
        MidiFile file;
        if (!file.parse(bytes.data(), bytes.size(), problem)) {
            fault(errorWhere + ": " + problem);
            continue;
        }
        MidiSelection selection;
        selection.range = line.hasBars;
        selection.firstBar = line.firstBar;
        selection.lastBar = line.lastBar;
        // The file's quarter note is mapped to the source's beat.
        selection.rowsPerQuarter = source.rowsPerBeat;
        selection.atRow = bars.barStartRow(line.atBar);
        selection.tempoSaid = tempoSaid.count(path) != 0;
        if (!importMidiTrack(file, line.track, source.tempo, where, line.notes, warnings, problem, selection)) {
            // Faults name the line and the column of the file's name.
            fault(errorWhere + problem.substr(where.size()));
        } else {
            // Recorded only after a successful import, so a file that failed to load still gets
            // its tempo reported on a later line.
            tempoSaid.insert(path);
        }
    }
    error = faults;
    return faults.empty();
}

std::string midiInfoText(const MidiFile& file) {
    const uint64_t barTicks = file.ticksPerBar();
    std::string text;
    for (size_t t = 0; t < file.tracks.size(); ++t) {
        const MidiTrack& track = file.tracks[t];
        std::set<uint32_t> channels;
        uint64_t notes = 0, first = UINT64_MAX, last = 0;
        for (const MidiEvent& e : track.events) {
            if (e.kind != MIDI_NOTE_ON) continue;
            // Channels are listed from 1, as sequencers number them, though they are stored from
            // 0.
            channels.insert(uint32_t(e.channel) + 1);
            ++notes;
            first = std::min(first, e.tick);
            last = std::max(last, e.tick);
        }
        std::string line = "  track " + std::to_string(t) + (track.name.empty() ? "" : " '" + track.name + "'") + ": ";
        if (notes == 0) {
            line += "no notes";
        } else {
            std::string list;
            for (uint32_t c : channels) list += (list.empty() ? "" : ",") + std::to_string(c);
            // Bars are counted from 0 using the first time signature: at 384 ticks a bar, a note
            // at tick 800 is in bar 2.
            line += std::to_string(notes) + " notes, channel" + (channels.size() > 1 ? "s " : " ") + list + ", bars " +
                    std::to_string(first / barTicks) + "-" + std::to_string(last / barTicks);
        }
        text += line + "\n";
    }
    std::set<uint32_t> tempos;
    for (const MidiTrack& t : file.tracks) {
        for (const MidiEvent& e : t.events) {
            if (e.kind == MIDI_TEMPO) tempos.insert(uint32_t(std::lround(MICROSECONDS_PER_MINUTE / e.tempo)));
        }
    }
    if (tempos.empty()) tempos.insert(uint32_t(std::lround(MICROSECONDS_PER_MINUTE / MIDI_DEFAULT_TEMPO)));
    text += "  tempo " + std::to_string(*tempos.begin()) +
            (tempos.size() > 1 ? " to " + std::to_string(*tempos.rbegin()) + " (it changes)" : "") +
            " beats per minute; bars of " + std::to_string(barTicks) + " ticks (" +
            std::to_string(file.ticksPerQuarter) + " a quarter note)\n";
    return text;
}
