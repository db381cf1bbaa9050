// The lines inside blocks and the lines of many words: a pattern's notes
// (play, grid), a section's tracks, raw events, midi and route lines, and
// setting an instrument's bytes. Each reports every fault it finds.
#include "block_lines.h"

#include "param_words.h"
#include "synth/param_id.h"
#include "piece_parser.h"

namespace {

// Velocity of an 'X' grid cell, whatever the line's velocity.
const int32_t ACCENT_VELOCITY = 127;
// Most times one placement may repeat its pattern.
const int64_t MAX_REPEAT = 10000;
// Highest bar a midi line's bars and at may name.
const int64_t MAX_MIDI_BAR = 1000000;
const char* const NOTE_SPELLING =
    "notes are a letter A to G, then # or b, then an octave -1 to 9 (C4, F#3, Eb5), or a number 0 to 127";

std::string notNote(const std::string& name) { return "'" + name + "' is not a note (" + NOTE_SPELLING + ")"; }


// "Eb4:2", "Eb4+Gb4:4/2@90", ".:4", "Eb4": notes joined by '+', a step in
// rows (the pattern's "step" when left out), an optional sounding length and
// an optional velocity.
bool parsePlayToken(LineReader& r, const std::string& token, int32_t velocity, uint32_t defaultStep,
                    uint32_t& cursor, PiecePattern& pattern) {
    // With a colon the step follows it; without one the pattern's default step goes in front of
    // any '@' part, so 'Eb4@90' at a step of 2 reads as notes 'Eb4' and rest '2@90'.
    size_t colon = token.find(':');
    std::string notes, rest;
    if (colon != std::string::npos) {
        notes = token.substr(0, colon);
        rest = token.substr(colon + 1);
    } else {
        size_t velocityMark = token.find('@');
        notes = token.substr(0, velocityMark);
        rest = std::to_string(defaultStep) + (velocityMark == std::string::npos ? "" : token.substr(velocityMark));
    }
    // The velocity is taken off the end first, leaving 'STEP' or 'STEP/LENGTH'.
    size_t at = rest.find('@');
    if (at != std::string::npos) {
        int64_t v;
        if (!parseRanged(rest.substr(at + 1), 1, 127, v)) {
            return r.fail("velocity in '" + token + "' must be 1 to 127");
        }
        velocity = int32_t(v);
        rest.resize(at);
    }
    // A step of 0 keeps the cursor, so notes of one row can differ in
    // length or velocity ("C4:0/8 E4:4"); it needs a length of its own.
    size_t slash = rest.find('/');
    int64_t step, length;
    if (!parseRanged(rest.substr(0, slash), 0, 65535, step)) {
        return r.fail("step in '" + token + "' must be 0 to 65535 rows");
    }
    // The length defaults to the step, so 'C4:4' sounds 4 rows and a bare 'C4:0' is left with a
    // length of 0.
    length = step;
    if (slash != std::string::npos && !parseRanged(rest.substr(slash + 1), 1, 65535, length)) {
        return r.fail("length in '" + token + "' must be 1 to 65535 rows");
    }
    if (length == 0) return r.fail("'" + token + "' has a step of 0 and needs a length: NOTE:0/LENGTH");
    if (notes != ".") {
        size_t start = 0;
        // Each '+'-separated name is read in turn; a trailing or doubled '+' leaves an empty name,
        // which parseNoteName refuses.
        while (start <= notes.size()) {
            size_t plus = notes.find('+', start);
            std::string name = notes.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            int32_t note;
            if (!parseNoteName(name, note)) return r.fail(notNote(name));
            // Only the note's start row is checked against the pattern's rows.
            if (cursor >= pattern.rows) {
                return r.fail("'" + token + "' starts at row " + std::to_string(cursor) +
                              ", past the end of pattern '" + pattern.name + "' (" +
                              std::to_string(pattern.rows) + " rows)");
            }
            // Notes of one token share the cursor, length and velocity, and keep the line for
            // messages.
            pattern.notes.push_back({cursor, uint32_t(length), note, velocity, r.line});
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
    }
    // A rest '.' moves the cursor by its step as a note does.
    cursor += uint32_t(step);
    return true;
}

// "name*4^-12%40..100": repeat, transpose, velocity percentage (or ramp).
bool parsePlacement(LineReader& r, const std::string& token, Placement& p) {
    // Modifiers may come in any order; a later one of the same kind replaces an earlier one.
    size_t end = token.find_first_of("*^%");
    p.pattern = token.substr(0, end);
    if (!isName(p.pattern)) return r.fail("'" + token + "' does not start with a pattern name");
    while (end != std::string::npos) {
        char kind = token[end];
        size_t next = token.find_first_of("*^%", end + 1);
        // The value runs to the next modifier sign or the end of the token.
        std::string value = token.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        int64_t number;
        if (kind == '*') {
            if (!parseRanged(value, 1, MAX_REPEAT, number)) {
                return r.fail("repeat in '" + token + "' must be 1 to " + std::to_string(MAX_REPEAT));
            }
            p.repeat = uint32_t(number);
        } else if (kind == '^') {
            if (!parseRanged(value, -127, 127, number)) return r.fail("transpose in '" + token + "' is not a number of semitones");
            p.transpose = int32_t(number);
        } else {
            // '40..100' ramps the velocity percentage; a single number sets both ends.
            size_t dots = value.find("..");
            int64_t from, to;
            if (!parseRanged(value.substr(0, dots), 1, 400, from)) {
                return r.fail("velocity percentage in '" + token + "' must be 1 to 400");
            }
            to = from;
            if (dots != std::string::npos && !parseRanged(value.substr(dots + 2), 1, 400, to)) {
                return r.fail("velocity ramp in '" + token + "' must end at 1 to 400");
            }
            p.velocityFrom = int32_t(from);
            p.velocityTo = int32_t(to);
        }
        end = next;
    }
    return true;
}

// "C4@90", "60@0", "0@255": one event of a raw line.
bool parseRawEvent(LineReader& r, const std::string& word, uint32_t row, RawBlock& block) {
    size_t at = word.find('@');
    int64_t note, velocity;
    int32_t named;
    std::string noteText = word.substr(0, at);
    // A number is taken as a raw byte up to 255, past the 127 that note names reach.
    if (parseInt(noteText, note)) {
        if (note < 0 || note > 255) return r.fail("note byte in '" + word + "' must be 0 to 255");
    } else if (parseNoteName(noteText, named)) {
        note = named;
    } else {
        return r.fail("'" + word + "' is not NOTE@VELOCITY");
    }
    // A word without '@' fails with the velocity message too; velocity 0 is a note-off.
    if (at == std::string::npos || !parseRanged(word.substr(at + 1), 0, 255, velocity)) {
        return r.fail("velocity in '" + word + "' must be 0 (note-off) to 255");
    }
    block.events.push_back({row, uint8_t(note), uint8_t(velocity), r.line});
    return true;
}

}  // namespace

void setParam(LineReader& r, PieceInstrument& instrument, int param, uint8_t byte) {
    // paramLines holds the line that last set each byte.
    int earlier = instrument.paramLines[param];
    // Only a byte set at or after this instrument's own line warns; one set at an earlier line is
    // replaced silently.
    if (earlier >= instrument.line) {
        r.warn(instrumentLabel(instrument) + ": " + PARAM_NAMES[param] + " is set twice, first at line " +
               std::to_string(earlier) + "; this line's " + std::to_string(byte) + " is the one used");
    }
    instrument.params[param] = byte;
    instrument.paramLines[param] = r.line;
}

bool setParamText(LineReader& r, PieceInstrument& instrument, int param, const std::string& text) {
    std::string problem, missed;
    uint8_t byte;
    // missed, when filled, becomes a warning while the byte is still set.
    if (!parseParamValue(param, text, byte, problem, &missed)) {
        return r.fail(std::string(PARAM_NAMES[param]) + ": " + problem);
    }
    if (!missed.empty()) r.warn(instrumentLabel(instrument) + ": " + missed);
    setParam(r, instrument, param, byte);
    return true;
}

bool parseNoteName(const std::string& text, int32_t& note) {
    int64_t number;
    // A plain number is a note number, so '60' is the same as C4 and '128' fails.
    if (parseInt(text, number)) {
        if (number < 0 || number > 127) return false;
        note = int32_t(number);
        return true;
    }
    // Semitones above C for A to G, indexed by the letter's distance from 'A'.
    static const int32_t LETTER_SEMITONES[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (text.empty() || text[0] < 'A' || text[0] > 'G') return false;
    int32_t value = LETTER_SEMITONES[text[0] - 'A'];
    size_t i = 1;
    // Any run of '#' and 'b' adds or takes one semitone each, so 'C##4' is D4.
    for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i) value += text[i] == '#' ? 1 : -1;
    int64_t octave;
    if (!parseRanged(text.substr(i), -1, 9, octave)) return false;
    // Octave -1 starts at 0: Eb5 is (5 + 1) x 12 + 4 - 1 = 75 and C4 is 60; results outside 0 to
    // 127, as Cb-1 or G#9, fail.
    int64_t result = (octave + 1) * 12 + value;
    if (result < 0 || result > 127) return false;
    note = int32_t(result);
    return true;
}

// Every token of a "play" line, each fault reported.
bool parsePlayLine(LineReader& r, const std::vector<std::string>& words, int32_t velocity, uint32_t defaultStep,
                   uint32_t& cursor, PiecePattern& pattern) {
    bool ok = true;
    for (size_t w = 1; w < words.size(); ++w) {
        // The call comes before '&& ok' so every token is still read and reported after a failure.
        ok = parsePlayToken(r, words[w], velocity, defaultStep, cursor, pattern) && ok;
    }
    return ok;
}

// "grid NOTE LENGTH VELOCITY cells": one cell per row from the cursor on; x
// plays at the velocity, X at the accent, o at half; '.' and '-' rest; '|'
// groups. The cursor moves past the last cell.
bool parseGrid(LineReader& r, const std::vector<std::string>& words, uint32_t& cursor,
               PiecePattern& pattern) {
    // A grid needs at least one cell word after NOTE LENGTH VELOCITY.
    if (words.size() < 5) return r.fail("grid needs: grid NOTE LENGTH VELOCITY cells");
    int32_t note;
    int64_t length, velocity;
    if (!parseNoteName(words[1], note)) return r.fail(notNote(words[1]));
    if (!parseRanged(words[2], 1, 65535, length)) return r.fail("grid length must be 1 to 65535 rows");
    if (!parseRanged(words[3], 1, 127, velocity)) return r.fail("grid velocity must be 1 to 127");
    uint32_t row = cursor;
    bool ok = true;
    // Columns for cell faults come from finding each cell word in the raw line, searching on from
    // the end of the velocity word's first match.
    size_t wordAt = r.raw.find(words[3]) + words[3].size();
    for (size_t w = 4; w < words.size(); ++w) {
        wordAt = r.raw.find(words[w], wordAt);
        for (size_t c = 0; c < words[w].size(); ++c) {
            char cell = words[w][c];
            // '|' only groups cells and takes no row.
            if (cell == '|') continue;
            int32_t v = 0;
            if (cell == 'x') {
                v = int32_t(velocity);
            } else if (cell == 'X') {
                v = ACCENT_VELOCITY;
            } else if (cell == 'o') {
                // Half the velocity rounded down, at least 1: 90 gives 45, 1 gives 1.
                v = int32_t(velocity / 2 > 0 ? velocity / 2 : 1);
            } else if (cell != '.' && cell != '-') {
                // Reported, and read as a rest so that the cells after it keep their rows.
                ok = r.failAtColumn(wordAt + c + 1, std::string("grid cell '") + cell + "' in '" + words[w] +
                                                        "' is not one of x X o . - |");
            }
            // Rests may run past the pattern's end; a sounding cell there stops the line at once,
            // leaving the cursor where it was.
            if (v > 0) {
                if (row >= pattern.rows) {
                    return r.fail("grid runs past the end of pattern '" + pattern.name + "' (" +
                                  std::to_string(pattern.rows) + " rows)");
                }
                pattern.notes.push_back({row, uint32_t(length), note, v, r.line});
            }
            ++row;
        }
    }
    // The cursor ends after every cell, rests included: 'x...|x...' moves it 8 rows.
    cursor = row;
    return ok;
}

// "INSTRUMENT: patterns...": every placement's fault is reported; the
// track keeps the placements that read.
bool parseTrackLine(LineReader& r, const std::vector<std::string>& words, PieceSection& section) {
    const std::string& key = words[0];
    // The first word must be a name followed at once by ':', as 'lead:'.
    if (key.back() != ':' || !isName(key.substr(0, key.size() - 1))) {
        return r.fail("a section line is INSTRUMENT: patterns...");
    }
    Track track;
    track.instrument = key.substr(0, key.size() - 1);
    track.line = r.line;
    track.column = int(r.raw.find(key)) + 1;
    size_t searched = 0;
    bool ok = true;
    for (size_t w = 1; w < words.size(); ++w) {
        Placement p;
        // Each placement's column, counted from 1, is found by searching the raw line from the
        // previous placement's match.
        searched = r.raw.find(words[w], searched);
        p.column = int(searched) + 1;
        if (parsePlacement(r, words[w], p)) {
            track.placements.push_back(p);
        } else {
            ok = false;
        }
    }
    // The track is kept even when some placements failed.
    section.tracks.push_back(track);
    return ok;
}

// "ROW: NOTE@VELOCITY ...": raw events at one row, in the order written.
bool parseRawLine(LineReader& r, const std::vector<std::string>& words, RawBlock& block) {
    const std::string& head = words[0];
    int64_t row;
    // The row is any 32-bit value, written with a trailing ':' as '32:'.
    if (head.empty() || head.back() != ':' || !parseRanged(head.substr(0, head.size() - 1), 0, 4294967295LL, row)) {
        return r.fail("a raw line is ROW: NOTE@VELOCITY ... (a row number, then events)");
    }
    // Rows may repeat across lines but not go back; an equal row adds more events at it.
    if (!block.events.empty() && row < block.events.back().row) {
        return r.fail("row " + std::to_string(row) + " comes before row " + std::to_string(block.events.back().row) +
                      " of the line above");
    }
    if (words.size() < 2) return r.fail("a raw line needs at least one NOTE@VELOCITY");
    bool ok = true;
    for (size_t w = 1; w < words.size(); ++w) ok = parseRawEvent(r, words[w], uint32_t(row), block) && ok;
    return ok;
}

// 'midi "theme.mid" track 2 bars 8-15 -> lead at 32'
bool parseMidiLine(LineReader& r, const std::string& line, MidiLine& midi) {
    const char* form = "midi needs: midi \"FILE.mid\" track N [bars FIRST-LAST] -> INSTRUMENT [at BAR]";
    size_t open = line.find('"');
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    // The path must be quoted and non-empty; being cut out by the quotes, it may hold spaces.
    if (open == std::string::npos || close == std::string::npos || close == open + 1) return r.fail(form);
    // Words after the closing quote: 'track N', optional 'bars', '->' and the instrument, then
    // optional 'at'.
    std::vector<std::string> words = splitWords(line.substr(close + 1));
    int64_t track, first = 0, last = 0, at = 0;
    size_t w = 2;
    if (words.size() < 4 || words[0] != "track" || !parseRanged(words[1], 0, 65535, track)) return r.fail(form);
    // At least four words make words[2] present here.
    if (words[w] == "bars") {
        std::string range = w + 1 < words.size() ? words[w + 1] : "";
        size_t dash = range.find('-');
        if (!parseRanged(range.substr(0, dash), 0, MAX_MIDI_BAR, first) ||
            (dash != std::string::npos && !parseRanged(range.substr(dash + 1), 0, MAX_MIDI_BAR, last))) {
            return r.fail("bars needs FIRST-LAST, bars of the file from 0 (bars 8-15), up to " +
                          std::to_string(MAX_MIDI_BAR));
        }
        // 'bars 8' is the single bar 8-8.
        if (dash == std::string::npos) last = first;
        if (last < first) return r.fail("bars " + range + " ends before it starts");
        midi.hasBars = true;
        w += 2;
    }
    // After the optional bars, '->' and an instrument name must follow.
    if (w + 1 >= words.size() || words[w] != "->" || !isName(words[w + 1])) return r.fail(form);
    midi.instrument = words[w + 1];
    w += 2;
    if (w < words.size()) {
        // 'at BAR' must be the last two words; anything else after the instrument fails.
        if (words.size() != w + 2 || words[w] != "at" || !parseRanged(words[w + 1], 0, MAX_MIDI_BAR, at)) {
            return r.fail("at needs the song's bar the notes start at, 0 to " + std::to_string(MAX_MIDI_BAR));
        }
    }
    // Path, numbers and line are stored only once the whole line has read.
    midi.path = line.substr(open + 1, close - open - 1);
    midi.track = uint32_t(track);
    midi.firstBar = uint32_t(first);
    midi.lastBar = uint32_t(last);
    midi.atBar = uint32_t(at);
    midi.line = r.line;
    // The column points at the opening quote, counted from 1.
    midi.column = int(open) + 1;
    return true;
}

// "route 0: env1 -> osc_volume x1": a route's source, target and amount
// on one line, each a word or a byte.
bool parseRouteLine(LineReader& r, const std::vector<std::string>& words, PieceInstrument& instrument) {
    const char* form = "route needs: route N: SOURCE -> TARGET AMOUNT (N from 0 to 9)";
    int64_t route;
    // The second word is exactly one digit and a colon, as '3:'; the fourth is '->'.
    if (words.size() != 6 || words[1].size() != 2 || words[1][1] != ':' ||
        !parseRanged(words[1].substr(0, 1), 0, 9, route) || words[3] != "->") {
        return r.fail(form);
    }
    // Each route owns three bytes, 3 further on per route number, so route 2 uses the bytes 6 past
    // route 0's.
    const int params[3] = {ROUTE0_SOURCE + 3 * int(route), ROUTE0_TARGET + 3 * int(route),
                           ROUTE0_AMOUNT + 3 * int(route)};
    const std::string values[3] = {words[2], words[4], words[5]};
    for (int i = 0; i < 3; ++i) {
        // The first byte that fails stops the line; bytes set before it stay set.
        if (!setParamText(r, instrument, params[i], values[i])) return false;
    }
    return true;
}
