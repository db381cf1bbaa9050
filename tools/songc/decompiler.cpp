// An instrument's events are plain notes when pairing each note-on with the
// next note-off of its note gives notes of 1 to 127, velocities of 1 to 127
// and lengths of 1 to 65535 rows that do not overlap, and when laying those
// notes out again (offs before ons at a row, each by note) gives exactly the
// events of the image. Anything else is written raw, event by event.
#include "decompiler.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "param_units.h"
#include "param_words.h"
#include "piece_source.h"
#include "synth/param_id.h"

namespace {

// Longest note a play token can write, the parser's 65535-row limit.
const uint32_t MAX_NOTE_LENGTH = 65535;
// Bars per written section; longer songs are split into part1, part2 and so on.
const uint32_t MAX_SECTION_BARS = 4096;
// Events on one raw line; more at the same row continue on another line with the same row label.
const uint32_t RAW_EVENTS_PER_LINE = 16;
// Velocity a pattern assumes without a 'vel' line; a pattern whose most common velocity differs
// writes one.
const int32_t DEFAULT_VELOCITY = 100;

// A note rebuilt from an on/off pair; rows are absolute in asNotes and from the bar's start in
// layOutBars.
struct Note {
    uint32_t row;
    uint32_t length;
    uint8_t note;
    uint8_t velocity;
};

// The events the compiler makes of these notes, in its order.
std::vector<SongImageEvent> layOut(const std::vector<Note>& notes) {
    struct Keyed {
        SongImageEvent event;
        // 0 for a note-off, 1 for a note-on, so at one row every off sorts before any on.
        int order;
    };
    std::vector<Keyed> keyed;
    for (const Note& n : notes) {
        keyed.push_back({{n.row, n.note, n.velocity}, 1});
        keyed.push_back({{n.row + n.length, n.note, 0}, 0});
    }
    // Row, then off before on, then note number: C4 held rows 0 to 4 and E4 from row 4 give off
    // C4, then on E4, at row 4.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.event.row != b.event.row) return a.event.row < b.event.row;
        if (a.order != b.order) return a.order < b.order;
        return a.event.note < b.event.note;
    });
    std::vector<SongImageEvent> events;
    for (const Keyed& k : keyed) events.push_back(k.event);
    return events;
}

bool asNotes(const std::vector<SongImageEvent>& events, std::vector<Note>& notes) {
    notes.clear();
    std::map<uint8_t, size_t> sounding;
    for (const SongImageEvent& e : events) {
        // Note 0 and velocities past 127 cannot be written as play notes.
        if (e.note < 1 || e.note > 127 || e.velocity > 127) return false;
        auto found = sounding.find(e.note);
        if (e.velocity > 0) {
            if (found != sounding.end()) return false;
            // sounding maps each sounding note to its index in notes until its off comes; a second
            // on of it makes the events raw.
            sounding[e.note] = notes.size();
            notes.push_back({e.row, 0, e.note, e.velocity});
        } else {
            if (found == sounding.end()) return false;
            Note& n = notes[found->second];
            n.length = e.row - n.row;
            if (n.length < 1 || n.length > MAX_NOTE_LENGTH) return false;
            sounding.erase(found);
        }
    }
    // A note never switched off makes the events raw.
    if (!sounding.empty()) return false;
    // Pairing can succeed on events a play line would not reproduce, such as an on placed before
    // an off at one row; laying the notes out again and comparing event by event catches these.
    std::vector<SongImageEvent> again = layOut(notes);
    for (size_t i = 0; i < again.size(); ++i) {
        if (again[i].row != events[i].row || again[i].note != events[i].note ||
            again[i].velocity != events[i].velocity) {
            return false;
        }
    }
    // Each note lays out one on and one off, so equal sizes mean every event was reproduced.
    return again.size() == events.size();
}

std::string noteName(uint8_t note) {
    static const char* const NAMES[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    // Black keys are spelled as flats; octave -1 starts at note 0, so 60 is C4 and 61 Db4.
    return NAMES[note % 12] + std::to_string(int(note / 12) - 1);
}

// One bar's notes (rows from the bar's start) as play tokens. Notes of one
// row that differ in length or velocity share the row with a step of 0.
std::string barText(const std::vector<Note>& notes, int32_t velocity) {
    std::string text;
    auto token = [&](const std::string& names, uint32_t step, uint32_t length, int32_t v) {
        text += " " + names;
        // A step and length both of 1 are left out entirely: 'C4'.
        if (!(step == 1 && length == 1)) {
            text += ":" + std::to_string(step);
            // Length is written only when it differs from the step; a step of 0 always writes it,
            // as the parser needs.
            if (length != step) text += "/" + std::to_string(length);
        }
        if (v != velocity) text += "@" + std::to_string(v);
    };
    if (notes.empty()) return text;
    // A leading rest moves the cursor to the first note's row.
    if (notes.front().row > 0) text += " .:" + std::to_string(notes.front().row);
    size_t i = 0;
    while (i < notes.size()) {
        uint32_t row = notes[i].row;
        size_t end = i;
        while (end < notes.size() && notes[end].row == row) ++end;
        // The last row's notes step to the bar's end.
        uint32_t next = end < notes.size() ? notes[end].row : ROWS_PER_BAR;
        std::vector<bool> used(end - i, false);
        for (size_t a = i; a < end; ++a) {
            if (used[a - i]) continue;
            std::string names;
            for (size_t b = a; b < end; ++b) {
                // Notes of one row with the same length and velocity join with '+' into one token.
                if (!used[b - i] && notes[b].length == notes[a].length && notes[b].velocity == notes[a].velocity) {
                    names += (names.empty() ? "" : "+") + noteName(notes[b].note);
                    used[b - i] = true;
                }
            }
            bool last = std::find(used.begin(), used.end(), false) == used.end();
            // Only the row's final token steps to the next row; earlier ones take a step of 0, so
            // C4 of 4 rows and E4 of 2 at row 0, with the next note at row 4, write ' C4:0/4
            // E4:4/2'.
            token(names, last ? next - row : 0, notes[a].length, notes[a].velocity);
        }
        i = end;
    }
    return text;
}

int32_t commonVelocity(const std::vector<Note>& notes) {
    std::map<int32_t, int> counts;
    for (const Note& n : notes) ++counts[n.velocity];
    int32_t best = DEFAULT_VELOCITY;
    int bestCount = 0;
    for (const auto& entry : counts) {
        // Strictly greater keeps the lowest of tied velocities, the map being in ascending order;
        // no notes gives DEFAULT_VELOCITY.
        if (entry.second > bestCount) {
            best = entry.first;
            bestCount = entry.second;
        }
    }
    return best;
}

std::string instrumentText(const SongImageInstrument& instrument, const std::string& name, bool units) {
    return "instrument " + name + "\n  events " + std::to_string(instrument.events.size()) + "\n" +
           instrumentSettingsText(instrument.params, units);
}

}  // namespace

std::string instrumentSettingsText(const uint8_t* params, bool units) {
    std::string text;
    auto value = [&](uint32_t i) {
        // A byte is written as its word, else in units when asked, else as a number.
        std::string word = paramWord(int(i), params[i]);
        if (word.empty() && units) word = unitText(int(i), params[i]);
        return word.empty() ? std::to_string(params[i]) : word;
    };
    for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
        uint8_t byte = params[i];
        if (i >= ROUTE0_SOURCE && i <= ROUTE9_TARGET) {
            // One line per route that sets any of its three bytes.
            if ((i - ROUTE0_SOURCE) % 3 != 0) continue;
            // A route whose three bytes are all 0 is left out.
            if (byte == 0 && params[i + 1] == 0 && params[i + 2] == 0) continue;
            text += "  route " + std::to_string((i - ROUTE0_SOURCE) / 3) + ": " + value(i) + " -> " + value(i + 2) +
                    " " + value(i + 1) + "\n";
            continue;
        }
        // Pan and octave are written even at 0, which is not the centre or
        // the written pitch: a source that leaves them out gets a warning.
        // So is a spacing of 0 under several partials: it keeps them on one frequency.
        bool meantZero = i == OSC_PAN || i == OSC_OCTAVE || (i == SPECTRUM_SPACING && params[SPECTRUM_HARMONICS] != 0);
        if (byte == 0 && !meantZero) continue;
        int octave;
        std::string pan = panWords(byte);
        // An octave byte that octaveOfByte reads is written signed, as 'octave +1'; any other
        // falls through to the plain form below.
        if (i == OSC_OCTAVE && octaveOfByte(byte, octave)) {
            text += "  octave " + std::string(octave > 0 ? "+" : "") + std::to_string(octave) + "\n";
        } else if (i == OSC_PAN && !pan.empty()) {
            text += "  pan " + pan + "\n";
        } else {
            text += "  " + std::string(PARAM_NAMES[i]) + " = " + value(i) + "\n";
        }
    }
    return text;
}

namespace {

std::string rawText(const std::vector<SongImageEvent>& events, const std::string& name) {
    std::string text = "raw " + name + "\n";
    size_t i = 0;
    while (i < events.size()) {
        uint32_t row = events[i].row;
        text += "  " + std::to_string(row) + ":";
        // Up to 16 events a line: 20 events at row 0 make a '0:' line of 16 and another of 4.
        for (uint32_t n = 0; n < RAW_EVENTS_PER_LINE && i < events.size() && events[i].row == row; ++n, ++i) {
            text += " " + std::to_string(events[i].note) + "@" + std::to_string(events[i].velocity);
        }
        text += "\n";
    }
    return text;
}

// Per instrument, the pattern of each bar that plays; a song can hold a
// few notes millions of bars apart, so empty bars are not stored.
struct BarLayout {
    std::string patterns;                             // the pattern blocks
    std::map<uint32_t, std::string> patternOfBar;  // bar -> pattern name
};

BarLayout layOutBars(const std::vector<Note>& notes, const std::string& name) {
    BarLayout layout;
    std::map<std::string, std::string> known;  // pattern body -> name
    size_t i = 0;
    while (i < notes.size()) {
        // Notes arrive in row order, asNotes having accepted only events in layOut's order, so
        // each bar's notes are consecutive.
        uint32_t bar = notes[i].row / ROWS_PER_BAR;
        std::vector<Note> inBar;
        while (i < notes.size() && notes[i].row / ROWS_PER_BAR == bar) {
            Note n = notes[i++];
            // Rows become offsets in the bar; lengths stay as they are.
            n.row -= bar * ROWS_PER_BAR;
            inBar.push_back(n);
        }
        int32_t velocity = commonVelocity(inBar);
        std::string body = velocity != DEFAULT_VELOCITY ? "  vel " + std::to_string(velocity) + "\n" : "";
        body += "  play" + barText(inBar, velocity) + "\n";
        // Bars with identical bodies share one pattern; new ones are numbered in the order first
        // met, as inst0_1, inst0_2.
        auto found = known.find(body);
        if (found == known.end()) {
            std::string patternName = name + "_" + std::to_string(known.size() + 1);
            found = known.emplace(body, patternName).first;
            layout.patterns += "pattern " + patternName + " " + std::to_string(ROWS_PER_BAR) + "\n" + body + "\n";
        }
        layout.patternOfBar[bar] = found->second;
    }
    return layout;
}

// "rest*3 a*2 b" for the bars from first (before last) of one instrument;
// "" when none of them plays.
std::string trackLine(const std::map<uint32_t, std::string>& patternOfBar, uint32_t first, uint32_t last) {
    std::string text;
    uint32_t cursor = first;
    auto it = patternOfBar.lower_bound(first);
    while (it != patternOfBar.end() && it->first < last) {
        // A gap before a playing bar writes rest, with *N when it spans more than one bar.
        if (it->first > cursor) text += " rest" + (it->first - cursor > 1 ? "*" + std::to_string(it->first - cursor) : "");
        uint32_t run = 1;
        auto next = std::next(it);
        // Consecutive bars of one pattern before last merge into one '*N': bars 0 and 1 of a and
        // bar 3 of b give ' a*2 rest b'.
        while (next != patternOfBar.end() && next->first == it->first + run && next->first < last &&
               next->second == it->second) {
            ++run;
            ++next;
        }
        text += " " + it->second + (run > 1 ? "*" + std::to_string(run) : "");
        cursor = it->first + run;
        it = next;
    }
    return text;
}

}  // namespace

std::string decompiledInstrumentName(size_t index) { return "inst" + std::to_string(index); }

std::string decompileSong(const SongImageFile& song, const DecompileOptions& options) {
    std::string text = "# Decompiled by quillmoor-songc: instruments, then each one's notes by bar.\n";
    if (!options.title.empty()) {
        text += "title \"" + options.title + "\"" +
                (options.titleFromFileName ? "  # the image's file name: an image holds no title (--title TEXT)" : "") +
                "\n";
    }
    text += "tempo " + std::to_string(song.tempo) + "\n\n";

    size_t count = song.instruments.size();
    std::vector<std::vector<Note>> notes(count);
    std::vector<bool> plain(count);
    // One past the last bar that holds any note-on, raw instruments included; 0 writes no section.
    uint32_t bars = 0;
    for (size_t k = 0; k < count; ++k) {
        const SongImageInstrument& instrument = song.instruments[k];
        text += instrumentText(instrument, decompiledInstrumentName(k), options.units) + "\n";
        // Instruments whose events fail asNotes are written raw below.
        plain[k] = asNotes(instrument.events, notes[k]);
        for (const SongImageEvent& e : instrument.events) {
            if (e.velocity > 0) bars = std::max(bars, e.row / ROWS_PER_BAR + 1);
        }
    }

    std::vector<BarLayout> layouts(count);
    for (size_t k = 0; k < count; ++k) {
        const std::string name = decompiledInstrumentName(k);
        if (!plain[k]) {
            text += rawText(song.instruments[k].events, name) + "\n";
        } else if (!options.midiPath.empty()) {
            if (!notes[k].empty()) {
                text += "midi \"" + options.midiPath + "\" track " + std::to_string(k + 1) + " -> " + name + "\n\n";
            }
        } else {
            layouts[k] = layOutBars(notes[k], name);
            text += layouts[k].patterns;
        }
    }

    // Bars are cut into sections of at most 4096: 5000 bars make part1 of 4096 and part2 of 904.
    for (uint64_t first = 0, part = 1; first < bars; first += MAX_SECTION_BARS, ++part) {
        uint32_t last = uint32_t(std::min<uint64_t>(bars, first + MAX_SECTION_BARS));
        text += "section part" + std::to_string(part) + " " + std::to_string(last - first) + "\n";
        for (size_t k = 0; k < count; ++k) {
            std::string line = trackLine(layouts[k].patternOfBar, uint32_t(first), last);
            // An instrument with no pattern in this section's bars gets no line.
            if (!line.empty()) text += "  " + decompiledInstrumentName(k) + ":" + line + "\n";
        }
    }
    return text;
}
