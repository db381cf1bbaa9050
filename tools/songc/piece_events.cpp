// Expansion of sections and patterns into each instrument's note events.
#include "piece_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "bar_map.h"
#include "midi_import.h"
#include "nearest_names.h"
#include "song/song_image_file.h"
#include "source_text.h"

namespace {

// The last row a song image can reach: 65535 events each 65535 rows on.
const uint64_t MAX_SONG_ROWS = uint64_t(SONG_IMAGE_MAX_EVENTS) * SONG_IMAGE_MAX_EVENTS;

// Warnings name the line; errors the line and the column.
std::string at(const PieceSource& source, int line) { return sourcePlace(source.fileName, line); }

// The column counts from 1; callers pass 1 when a fault belongs to the whole line, such as a
// section or meter line.
std::string errorAt(const PieceSource& source, int line, int column) {
    return sourcePlace(source.fileName, line, size_t(column));
}

// The source's patterns and instruments by name, built once: a source of a
// million patterns is looked up in linear time.
struct PieceNames {
    // Pointers into source.patterns: they hold only while that vector is not changed. emplace
    // keeps the first entry of a repeated name.
    std::unordered_map<std::string, const PiecePattern*> patterns;
    std::unordered_map<std::string, int32_t> instruments;

    explicit PieceNames(const PieceSource& source) {
        for (const PiecePattern& p : source.patterns) patterns.emplace(p.name, &p);
        for (size_t i = 0; i < source.instruments.size(); ++i) instruments.emplace(source.instruments[i].name, int32_t(i));
    }
    const PiecePattern* pattern(const std::string& name) const {
        auto found = patterns.find(name);
        return found == patterns.end() ? nullptr : found->second;
    }
    // -1 for a name not defined; callers test index < 0 before using it as an index into the
    // per-instrument lists.
    int32_t instrument(const std::string& name) const {
        auto found = instruments.find(name);
        return found == instruments.end() ? -1 : found->second;
    }
};

// A note as laid out in the song, remembering where it was written.
struct PlacedNote {
    // The row counts from the song's start, not the section's. note is signed and wide so a
    // transposed note outside 1 to 127 can be caught and reported before it is narrowed.
    uint32_t row;
    uint32_t length;
    // trackLine and trackColumn point errors at the section's track; patternLine names the note's
    // own line in its pattern.
    int32_t note;
    int32_t velocity;
    int trackLine;
    int trackColumn;
    int patternLine;
};

// Rounds, then holds the result to 1..127, so a scaled note never becomes velocity 0, which would
// release it: 100 at 150% gives 127, and 1 at 10% gives 1.
int32_t scaledVelocity(int32_t velocity, double percent) {
    long v = std::lround(velocity * percent / 100.0);
    return int32_t(std::min(127L, std::max(1L, v)));
}

// The cursor walks the section's rows from 0. Each placement takes its pattern's rows times its
// repeat, and "rest" takes one bar with no notes. For example, a 16-row pattern repeated twice
// takes rows 0 to 31. A fault in one placement ends the whole track.
bool placeTrack(const PieceSource& source, const PieceNames& names, const Track& track, uint32_t sectionStart,
                uint32_t sectionRows, uint32_t barRows, std::vector<PlacedNote>& notes, std::string& warnings,
                std::string& error) {
    uint32_t cursor = 0;
    for (const Placement& p : track.placements) {
        uint32_t clamped = 0;
        int32_t loudest = 0;
        const PiecePattern* pattern = nullptr;
        uint32_t rows = barRows;
        if (p.pattern != "rest") {
            pattern = names.pattern(p.pattern);
            // A pattern whose first line is faulty was reported there.
            if (!pattern && source.unreadNames.count(p.pattern)) return true;
            if (!pattern) {
                std::vector<std::string> known;
                for (const PiecePattern& other : source.patterns) known.push_back(other.name);
                error = errorAt(source, track.line, p.column) + "pattern '" + p.pattern + "' is not defined" +
                        didYouMean(p.pattern, known);
                return false;
            }
            rows = pattern->rows;
        }
        // Counted in 64 bits, so rows times repeat and cursor + span are compared with the section
        // without wrapping.
        uint64_t span = uint64_t(rows) * p.repeat;
        if (cursor + span > sectionRows) {
            error = errorAt(source, track.line, p.column) + "the patterns of '" + track.instrument + "' run to row " +
                    std::to_string(cursor + span) + " of a section of " + std::to_string(sectionRows) +
                    " rows";
            return false;
        }
        for (uint32_t r = 0; pattern && r < p.repeat; ++r) {
            for (const PatternNote& n : pattern->notes) {
                uint32_t offset = r * rows + n.row;
                // The percent runs linearly from velocityFrom at the first row toward velocityTo
                // over the span. From 50 to 100 over 64 rows, a note at offset 32 is played at
                // 75%.
                double percent = p.velocityFrom + (p.velocityTo - p.velocityFrom) * double(offset) / span;
                PlacedNote placed = {sectionStart + cursor + offset, n.length, n.note + p.transpose,
                                     scaledVelocity(n.velocity, percent), track.line, track.column, n.line};
                // Counted before scaledVelocity holds the value to 127, so only notes that would
                // really pass 127 count.
                if (std::lround(n.velocity * percent / 100.0) > 127) ++clamped;
                loudest = std::max(loudest, n.velocity);
                if (placed.note < 1 || placed.note > 127) {
                    error = errorAt(source, track.line, p.column) + "note " + std::to_string(placed.note) + " (pattern '" +
                            pattern->name + "', line " + std::to_string(n.line) + ") is outside 1 to 127";
                    return false;
                }
                notes.push_back(placed);
            }
        }
        // loudest is above 0 whenever a note was clamped, so 12700 / loudest never divides by
        // zero. With a loudest note of 100, the warning suggests at most %127.
        if (clamped > 0) {
            int32_t highest = std::max(p.velocityFrom, p.velocityTo);
            warnings += at(source, track.line) + "warning: " + std::to_string(clamped) + " note(s) of '" + p.pattern +
                        "' scaled by %" + std::to_string(highest) + " go above velocity 127 and are clamped to it; " +
                        "%" + std::to_string(12700 / loudest) + " is the most its loudest note (" +
                        std::to_string(loudest) + ") takes\n";
        }
        // The cursor moves on for rests too, so the next placement starts after the silent bar.
        cursor += span;
    }
    return true;
}

std::string notDefined(const PieceSource& source, int line, int column, const std::string& instrument) {
    std::vector<std::string> known;
    for (const PieceInstrument& i : source.instruments) known.push_back(i.name);
    return errorAt(source, line, column) + "instrument '" + instrument + "' is not defined" +
           didYouMean(instrument, known);
}

// Two notes of the same pitch must not overlap: the first one's note-off
// would end both. Back to back (off and on at one row) is fine.
bool checkOverlaps(const PieceSource& source, std::vector<PlacedNote>& notes, std::string& error) {
    // Sorting by pitch and then row puts each pitch's notes next to each other in time order, so
    // comparing neighbours finds an overlap. This reorders the caller's notes; sortEvents sorts
    // them again afterwards.
    std::stable_sort(notes.begin(), notes.end(), [](const PlacedNote& a, const PlacedNote& b) {
        return a.note != b.note ? a.note < b.note : a.row < b.row;
    });
    for (size_t i = 1; i < notes.size(); ++i) {
        const PlacedNote& a = notes[i - 1];
        const PlacedNote& b = notes[i];
        // A note at row 0 of length 4 lets the same note start at row 4, but not at row 3.
        if (a.note == b.note && b.row < a.row + a.length) {
            error = errorAt(source, b.trackLine, b.trackColumn) + "note " + std::to_string(b.note) + " at row " + std::to_string(b.row) +
                    " (pattern line " + std::to_string(b.patternLine) + ") starts before the same note from row " +
                    std::to_string(a.row) + " (pattern line " + std::to_string(a.patternLine) + ") has ended";
            return false;
        }
    }
    return true;
}

// A row lasts 60 / (4 x image tempo) seconds; with beat N rows to a beat of
// the written tempo that is tempo x N / 4, exactly, when it is whole.
bool imageTempo(const PieceSource& source, uint32_t& tempo) {
    // Tempo 90 with beat 6 gives 540, which is whole after dividing by ROWS_PER_BEAT when that is
    // 4 (135). Tempo 125 with beat 6 gives 750, which is not.
    uint64_t scaled = uint64_t(source.tempo) * source.rowsPerBeat;
    if (scaled % ROWS_PER_BEAT != 0 || scaled / ROWS_PER_BEAT > 65535) return false;
    tempo = uint32_t(scaled / ROWS_PER_BEAT);
    return true;
}

// A written meter must fill its bar ("bar 12 6/8" at 4 rows a beat).
void checkMeter(const PieceSource& source, const BarMeter& meter, uint32_t rowsPerBar, int line,
                std::vector<std::string>& faults) {
    // beats 0 means no meter was written, and then the bar's rows alone stand.
    if (meter.beats == 0 || meterFillsBar(meter, rowsPerBar, source.rowsPerBeat)) return;
    // 6/8 at 4 rows a beat gives 96; shifting right by 3 (eighths) gives 12 rows. 3/32 at 1 row a
    // beat gives 12, which is not a whole multiple of 32.
    const uint64_t scaledRows = uint64_t(meter.beats) * 4 * source.rowsPerBeat;  // rows x 2^unitPower
    const bool whole = scaledRows % (uint64_t(1) << meter.unitPower) == 0;
    faults.push_back(errorAt(source, line, 1) + "a bar of " + std::to_string(meter.beats) + "/" +
                     std::to_string(1u << meter.unitPower) + " at " + std::to_string(source.rowsPerBeat) +
                     " rows a beat is " +
                     (whole ? std::to_string(scaledRows >> meter.unitPower) + " rows, not " + std::to_string(rowsPerBar)
                            : "no whole number of rows"));
}

// What the expansion gathers before the events are sorted: each
// instrument's notes and raw events, and every fault.
struct Gathered {
    // Both lists are indexed by instrument and sized by expandPiece. raw points into
    // source.rawBlocks, so the source must outlive the sorting.
    std::vector<std::vector<PlacedNote>> placed;
    std::vector<std::vector<const RawEvent*>> raw;
    std::vector<std::string> faults;
};

// Lays the sections out one after another and places every track's notes.
// False, with error set, when the sections run past the image's reach.
bool placeSections(const PieceSource& source, const PieceNames& names, PieceEvents& events, Gathered& g,
                   std::string& error) {
    // 64 bits, so adding a section's rows cannot wrap before the comparison with MAX_SONG_ROWS.
    uint64_t sectionStart = 0;
    for (const PieceSection& section : source.sections) {
        uint32_t barRows = sectionRowsPerBar(source, section);
        uint32_t sectionRows = section.bars * barRows;
        if (sectionStart + sectionRows > MAX_SONG_ROWS) {
            error = errorAt(source, section.line, 1) + "the sections run past row " + std::to_string(MAX_SONG_ROWS) +
                    ", the last a song image can reach";
            return false;
        }
        // Every track's fault is reported, up to the error limit.
        for (const Track& track : section.tracks) {
            // Once the limit is reached no more tracks are placed, but the sections are still laid
            // out, so totalRows stays right for the midi and raw warnings.
            if (g.faults.size() >= MOST_ERRORS) break;
            int32_t index = names.instrument(track.instrument);
            if (index < 0) {
                if (source.unreadNames.count(track.instrument)) continue;
                g.faults.push_back(notDefined(source, track.line, track.column, track.instrument));
                continue;
            }
            // A track's fault becomes one of the gathered faults and the walk goes on. The notes
            // it placed before failing stay, but expandPiece stops before sorting whenever any
            // fault was gathered.
            if (!placeTrack(source, names, track, uint32_t(sectionStart), sectionRows, barRows, g.placed[index],
                            events.warnings, error)) {
                g.faults.push_back(error);
            }
        }
        sectionStart += sectionRows;
    }
    // Fits in 32 bits: 65535 x 65535 is 4294836225, just under 2^32.
    events.totalRows = uint32_t(sectionStart);
    return true;
}

// The midi lines' notes, read by the resolving stage, placed as they are.
void placeMidiLines(const PieceSource& source, const PieceNames& names, PieceEvents& events, Gathered& g) {
    // With no sections totalRows is 0, so every note would count as late; the check is skipped
    // then.
    bool songHasEnd = !source.sections.empty();
    for (const MidiLine& midi : source.midiLines) {
        int32_t index = names.instrument(midi.instrument);
        if (index < 0) {
            if (!source.unreadNames.count(midi.instrument)) {
                g.faults.push_back(notDefined(source, midi.line, 1, midi.instrument));
            }
            continue;
        }
        uint32_t late = 0, firstLate = 0;
        for (const MidiPlacedNote& n : midi.notes) {
            // The midi line stands in for both the track and the pattern line, so an overlap error
            // names the midi line.
            g.placed[index].push_back({n.row, n.length, n.note, n.velocity, midi.line, 1, midi.line});
            // late++ == 0 keeps the row of the first late note in the order read, not the lowest
            // such row.
            if (songHasEnd && n.row >= events.totalRows && late++ == 0) firstLate = n.row;
        }
        if (late > 0) {
            events.warnings += at(source, midi.line) + "warning: " + std::to_string(late) + " note(s) of '" +
                               midi.instrument + "' start after the song's last row (the sections end at row " +
                               std::to_string(events.totalRows) + "), the first at row " + std::to_string(firstLate) +
                               "\n";
        }
    }
}

// Keeps pointers to the raw events, in the order written. Only events with a velocity count as
// late, so a note-off past the end gives no warning.
void placeRawBlocks(const PieceSource& source, const PieceNames& names, PieceEvents& events, Gathered& g) {
    bool songHasEnd = !source.sections.empty();
    for (const RawBlock& block : source.rawBlocks) {
        int32_t index = names.instrument(block.instrument);
        if (index < 0) {
            if (!source.unreadNames.count(block.instrument)) {
                g.faults.push_back(notDefined(source, block.line, 1, block.instrument));
            }
            continue;
        }
        uint32_t late = 0;
        int firstLateLine = 0;
        for (const RawEvent& e : block.events) {
            g.raw[index].push_back(&e);
            if (songHasEnd && e.velocity > 0 && e.row >= events.totalRows && late++ == 0) firstLateLine = e.line;
        }
        if (late > 0) {
            events.warnings += at(source, firstLateLine) + "warning: " + std::to_string(late) + " raw note(s) of '" +
                               block.instrument + "' start after the song's last row (the sections end at row " +
                               std::to_string(events.totalRows) + ")\n";
        }
    }
}

// One instrument's events in image order. At one row: the notes' offs,
// then their ons, each by note; then the raw events in the order written.
bool sortEvents(const PieceSource& source, std::vector<PlacedNote>& placed, const std::vector<const RawEvent*>& raw,
                std::vector<PieceEvent>& list, std::string& error) {
    // This sort by pitch leaves placed in a new order, which does not matter: the keys below order
    // the events.
    if (!checkOverlaps(source, placed, error)) return false;
    // order puts offs (0) before ons (1) before raw events (2) at one row. sequence is the note
    // for placed notes and the written index for raw events.
    struct Keyed {
        PieceEvent event;
        int order;
        uint32_t sequence;
    };
    std::vector<Keyed> keyed;
    for (const PlacedNote& n : placed) {
        // Summed in 64 bits so the end row is checked before n.row + n.length is narrowed to 32
        // bits below.
        if (uint64_t(n.row) + n.length > MAX_SONG_ROWS) {
            error = errorAt(source, n.trackLine, 1) + "a note at row " + std::to_string(n.row) + " ends past row " +
                    std::to_string(MAX_SONG_ROWS) + ", the last a song image can reach";
            return false;
        }
        keyed.push_back({{n.row, uint8_t(n.note), uint8_t(n.velocity)}, 1, uint32_t(n.note)});
        keyed.push_back({{n.row + n.length, uint8_t(n.note), 0}, 0, uint32_t(n.note)});
    }
    for (size_t j = 0; j < raw.size(); ++j) keyed.push_back({{raw[j]->row, raw[j]->note, raw[j]->velocity}, 2, uint32_t(j)});
    // Note 60 from row 0 for 4 rows and note 60 again at row 4 give an off and an on at row 4; the
    // off sorts first, so the new note is not cut short.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.event.row != b.event.row) return a.event.row < b.event.row;
        if (a.order != b.order) return a.order < b.order;
        return a.sequence < b.sequence;
    });
    for (const Keyed& k : keyed) list.push_back(k.event);
    return true;
}

}  // namespace

// Tempo faults end the expansion at once. Meter, track, midi and raw faults are gathered and
// reported together. Overlap and row-limit faults found while sorting end it at the first
// instrument that has one.
bool expandPiece(const PieceSource& source, PieceEvents& events, std::string& error) {
    // Starting from an empty result keeps an earlier call's events out of this one.
    events = PieceEvents();
    if (!source.hasTempo) {
        // Nothing in the source names where a tempo line belongs, so the message names only the
        // file.
        error = source.fileName + ": the piece has no tempo line";
        return false;
    }
    if (!imageTempo(source, events.imageTempo)) {
        error = errorAt(source, source.beatLine, 1) + "tempo " + std::to_string(source.tempo) + " with beat " +
                std::to_string(source.rowsPerBeat) + " needs an image tempo of " + std::to_string(source.tempo) + " x " +
                std::to_string(source.rowsPerBeat) + " / 4, which is not a whole number from 0 to 65535";
        return false;
    }
    PieceNames names(source);
    Gathered g;
    g.placed.resize(source.instruments.size());
    g.raw.resize(source.instruments.size());
    // Meter faults go into the gathered list, not straight to error, so they are reported beside
    // the track faults.
    checkMeter(source, source.meter, songRowsPerBar(source), source.barLine, g.faults);
    for (const PieceSection& section : source.sections) {
        checkMeter(source, section.meter, section.rowsPerBar, section.barLine, g.faults);
    }
    if (!placeSections(source, names, events, g, error)) return false;
    events.bars = barRunsOf(source);
    // Midi and raw events are placed after the sections because their late-note warnings compare
    // rows with the totalRows that placeSections sets.
    placeMidiLines(source, names, events, g);
    placeRawBlocks(source, names, events, g);
    if (!g.faults.empty()) {
        error.clear();
        // One fault a line, with no newline after the last.
        for (const std::string& f : g.faults) error += (error.empty() ? "" : "\n") + f;
        return false;
    }
    // Sized only once no faults were gathered. A sorting fault leaves the instruments before it
    // already filled.
    events.perInstrument.resize(source.instruments.size());
    for (size_t i = 0; i < g.placed.size(); ++i) {
        if (!sortEvents(source, g.placed[i], g.raw[i], events.perInstrument[i], error)) return false;
    }
    return true;
}
