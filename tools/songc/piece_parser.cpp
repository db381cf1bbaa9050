// Reads the .song text format line by line. Blocks start with a keyword
// (instrument, pattern, section) and run to the next one. A '#' at the start
// of a line or after white space (outside quotes) starts a comment; any
// other '#' belongs to its word, so that C#4 is a note. A faulty line is
// reported and skipped, so one run reports every fault (up to a limit).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "file_system.h"
#include "nearest_names.h"
#include "param_words.h"
#include "piece_source.h"
#include "preset_reading.h"
#include "synth/param_id.h"
#include "synth/starting_sound.h"

namespace {

const int32_t ACCENT_VELOCITY = 127;
const int64_t MAX_REPEAT = 10000;
const int64_t MAX_SECTION_BARS = 4096;
const int64_t MAX_PATTERN_ROWS = 65535;
const int64_t MAX_ROWS_PER_BAR = 65535;
const int64_t MAX_ROWS_PER_BEAT = 960;
const int64_t MAX_MIDI_BAR = 1000000;
// "instrument lead from init" starts from the engine's starting sound.
const char* const STARTING_SOUND_NAME = "init";

const size_t MOST_ERRORS = 20;
const char* const BYTE_ORDER_MARK = "\xEF\xBB\xBF";
const char* const NOTE_SPELLING =
    "notes are a letter A to G, then # or b, then an octave -1 to 9 (C4, F#3, Eb5), or a number 0 to 127";

struct LineReader {
    const std::string& fileName;
    int line;
    std::vector<std::string>& errors;  // every fault of every line, in order
    std::string raw;                   // the line being read, for columns
    std::string& warnings;

    // "file:line:column: what". The column is that of the first word the
    // message quotes ('...') when the line holds it, else of the line's
    // first word.
    bool fail(const std::string& what) {
        size_t open = what.find('\'');
        size_t close = open == std::string::npos ? open : what.find('\'', open + 1);
        std::string quoted = close == std::string::npos ? "" : what.substr(open + 1, close - open - 1);
        size_t at = quoted.empty() ? std::string::npos : raw.find(quoted);
        if (at == std::string::npos) at = raw.find_first_not_of(" \t");
        return failAtColumn(at == std::string::npos ? 1 : at + 1, what);
    }
    // Sets a byte of the instrument; a byte this instrument already set is
    // set again with a warning (a copied one is meant to be changed).
    void setParam(PieceInstrument& instrument, int param, uint8_t byte) {
        int earlier = instrument.paramLines[param];
        if (earlier >= instrument.line) {
            warnings += fileName + ":" + std::to_string(line) + ": warning: " + instrumentLabel(instrument) + ": " +
                        PARAM_NAMES[param] + " is set twice, first at line " + std::to_string(earlier) +
                        "; this line's " + std::to_string(byte) + " is the one used\n";
        }
        instrument.params[param] = byte;
        instrument.paramLines[param] = line;
    }
    // Sets a byte from its written value: a byte, a word or a value in a
    // unit, which warns when no byte comes near it.
    bool setParamText(PieceInstrument& instrument, int param, const std::string& text) {
        std::string problem, missed;
        uint8_t byte;
        if (!parseParamValue(param, text, byte, problem, &missed)) {
            return fail(std::string(PARAM_NAMES[param]) + ": " + problem);
        }
        if (!missed.empty()) {
            warnings += fileName + ":" + std::to_string(line) + ": warning: " + instrumentLabel(instrument) + ": " +
                        missed + "\n";
        }
        setParam(instrument, param, byte);
        return true;
    }
    bool failAtColumn(size_t column, const std::string& what) {
        errors.push_back(fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
        return false;
    }
};

std::string stripComment(const std::string& text) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == '#' && !quoted && (i == 0 || std::isspace((unsigned char)text[i - 1]))) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::vector<std::string> parameterNames() {
    std::vector<std::string> names(PARAM_NAMES, PARAM_NAMES + PIECE_PARAM_COUNT);
    for (const char* line : {"sound", "events", "octave", "route", "pan", "title", "tempo", "bar", "beat", "instrument", "pattern",
                             "section", "raw", "midi", "loudness"}) {
        names.push_back(line);
    }
    return names;
}

std::string notNote(const std::string& name) { return "'" + name + "' is not a note (" + NOTE_SPELLING + ")"; }

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

bool parseInt(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = parsed;
    return true;
}

bool parseRanged(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    return parseInt(text, value) && value >= low && value <= high;
}

bool isName(const std::string& text) {
    if (text.empty() || !(std::isalpha((unsigned char)text[0]) || text[0] == '_')) return false;
    for (char c : text) {
        if (!(std::isalnum((unsigned char)c) || c == '_' || c == '-')) return false;
    }
    return true;
}

// The text between the first pair of quotes, which must end the line.
bool quotedText(const std::string& text, std::string& inside) {
    size_t open = text.find('"');
    size_t close = text.rfind('"');
    if (open == std::string::npos || close == open) return false;
    for (size_t i = close + 1; i < text.size(); ++i) {
        if (!std::isspace((unsigned char)text[i])) return false;
    }
    inside = text.substr(open + 1, close - open - 1);
    return true;
}

int32_t paramIndex(const std::string& name) {
    for (uint32_t i = 0; i < PIECE_PARAM_COUNT; ++i) {
        if (name == PARAM_NAMES[i]) return int32_t(i);
    }
    return -1;
}

// "Eb4:2", "Eb4+Gb4:4/2@90", ".:4", "Eb4": notes joined by '+', a step in
// rows (the pattern's "step" when left out), an optional sounding length and
// an optional velocity.
bool parsePlayToken(LineReader& r, const std::string& token, int32_t velocity, uint32_t defaultStep,
                    uint32_t& cursor, PiecePattern& pattern) {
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
    length = step;
    if (slash != std::string::npos && !parseRanged(rest.substr(slash + 1), 1, 65535, length)) {
        return r.fail("length in '" + token + "' must be 1 to 65535 rows");
    }
    if (length == 0) return r.fail("'" + token + "' has a step of 0 and needs a length: NOTE:0/LENGTH");
    if (notes != ".") {
        size_t start = 0;
        while (start <= notes.size()) {
            size_t plus = notes.find('+', start);
            std::string name = notes.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            int32_t note;
            if (!parseNoteName(name, note)) return r.fail(notNote(name));
            if (cursor >= pattern.rows) {
                return r.fail("'" + token + "' starts at row " + std::to_string(cursor) +
                              ", past the end of pattern '" + pattern.name + "' (" +
                              std::to_string(pattern.rows) + " rows)");
            }
            pattern.notes.push_back({cursor, uint32_t(length), note, velocity, r.line});
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
    }
    cursor += uint32_t(step);
    return true;
}

// Every token of a "play" line, each fault reported.
bool parsePlayLine(LineReader& r, const std::vector<std::string>& words, int32_t velocity, uint32_t defaultStep,
                   uint32_t& cursor, PiecePattern& pattern) {
    bool ok = true;
    for (size_t w = 1; w < words.size(); ++w) {
        ok = parsePlayToken(r, words[w], velocity, defaultStep, cursor, pattern) && ok;
    }
    return ok;
}

// "grid NOTE LENGTH VELOCITY cells": one cell per row from the cursor on; x
// plays at the velocity, X at the accent, o at half; '.' and '-' rest; '|'
// groups. The cursor moves past the last cell.
bool parseGrid(LineReader& r, const std::vector<std::string>& words, uint32_t& cursor,
               PiecePattern& pattern) {
    if (words.size() < 5) return r.fail("grid needs: grid NOTE LENGTH VELOCITY cells");
    int32_t note;
    int64_t length, velocity;
    if (!parseNoteName(words[1], note)) return r.fail(notNote(words[1]));
    if (!parseRanged(words[2], 1, 65535, length)) return r.fail("grid length must be 1 to 65535 rows");
    if (!parseRanged(words[3], 1, 127, velocity)) return r.fail("grid velocity must be 1 to 127");
    uint32_t row = cursor;
    bool ok = true;
    size_t wordAt = r.raw.find(words[3]) + words[3].size();
    for (size_t w = 4; w < words.size(); ++w) {
        wordAt = r.raw.find(words[w], wordAt);
        for (size_t c = 0; c < words[w].size(); ++c) {
            char cell = words[w][c];
            if (cell == '|') continue;
            int32_t v = 0;
            if (cell == 'x') {
                v = int32_t(velocity);
            } else if (cell == 'X') {
                v = ACCENT_VELOCITY;
            } else if (cell == 'o') {
                v = int32_t(velocity / 2 > 0 ? velocity / 2 : 1);
            } else if (cell != '.' && cell != '-') {
                // Reported, and read as a rest so that the cells after it keep their rows.
                ok = r.failAtColumn(wordAt + c + 1, std::string("grid cell '") + cell + "' in '" + words[w] +
                                                        "' is not one of x X o . - |");
            }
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
    cursor = row;
    return ok;
}

// "name*4^-12%40..100": repeat, transpose, velocity percentage (or ramp).
bool parsePlacement(LineReader& r, const std::string& token, Placement& p) {
    size_t end = token.find_first_of("*^%");
    p.pattern = token.substr(0, end);
    if (!isName(p.pattern)) return r.fail("'" + token + "' does not start with a pattern name");
    while (end != std::string::npos) {
        char kind = token[end];
        size_t next = token.find_first_of("*^%", end + 1);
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

// "INSTRUMENT: patterns...": every placement's fault is reported; the
// track keeps the placements that read.
bool parseTrackLine(LineReader& r, const std::vector<std::string>& words, PieceSection& section) {
    const std::string& key = words[0];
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
        searched = r.raw.find(words[w], searched);
        p.column = int(searched) + 1;
        if (parsePlacement(r, words[w], p)) {
            track.placements.push_back(p);
        } else {
            ok = false;
        }
    }
    section.tracks.push_back(track);
    return ok;
}

// "C4@90", "60@0", "0@255": one event of a raw line.
bool parseRawEvent(LineReader& r, const std::string& word, uint32_t row, RawBlock& block) {
    size_t at = word.find('@');
    int64_t note, velocity;
    int32_t named;
    std::string noteText = word.substr(0, at);
    if (parseInt(noteText, note)) {
        if (note < 0 || note > 255) return r.fail("note byte in '" + word + "' must be 0 to 255");
    } else if (parseNoteName(noteText, named)) {
        note = named;
    } else {
        return r.fail("'" + word + "' is not NOTE@VELOCITY");
    }
    if (at == std::string::npos || !parseRanged(word.substr(at + 1), 0, 255, velocity)) {
        return r.fail("velocity in '" + word + "' must be 0 (note-off) to 255");
    }
    block.events.push_back({row, uint8_t(note), uint8_t(velocity), r.line});
    return true;
}

// "ROW: NOTE@VELOCITY ...": raw events at one row, in the order written.
bool parseRawLine(LineReader& r, const std::vector<std::string>& words, RawBlock& block) {
    const std::string& head = words[0];
    int64_t row;
    if (head.empty() || head.back() != ':' || !parseRanged(head.substr(0, head.size() - 1), 0, 4294967295LL, row)) {
        return r.fail("a raw line is ROW: NOTE@VELOCITY ... (a row number, then events)");
    }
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
    if (open == std::string::npos || close == std::string::npos || close == open + 1) return r.fail(form);
    std::vector<std::string> words = splitWords(line.substr(close + 1));
    int64_t track, first = 0, last = 0, at = 0;
    size_t w = 2;
    if (words.size() < 4 || words[0] != "track" || !parseRanged(words[1], 0, 65535, track)) return r.fail(form);
    if (words[w] == "bars") {
        std::string range = w + 1 < words.size() ? words[w + 1] : "";
        size_t dash = range.find('-');
        if (!parseRanged(range.substr(0, dash), 0, MAX_MIDI_BAR, first) ||
            (dash != std::string::npos && !parseRanged(range.substr(dash + 1), 0, MAX_MIDI_BAR, last))) {
            return r.fail("bars needs FIRST-LAST, bars of the file from 0 (bars 8-15), up to " +
                          std::to_string(MAX_MIDI_BAR));
        }
        if (dash == std::string::npos) last = first;
        if (last < first) return r.fail("bars " + range + " ends before it starts");
        midi.hasBars = true;
        w += 2;
    }
    if (w + 1 >= words.size() || words[w] != "->" || !isName(words[w + 1])) return r.fail(form);
    midi.instrument = words[w + 1];
    w += 2;
    if (w < words.size()) {
        if (words.size() != w + 2 || words[w] != "at" || !parseRanged(words[w + 1], 0, MAX_MIDI_BAR, at)) {
            return r.fail("at needs the song's bar the notes start at, 0 to " + std::to_string(MAX_MIDI_BAR));
        }
    }
    midi.path = line.substr(open + 1, close - open - 1);
    midi.track = uint32_t(track);
    midi.firstBar = uint32_t(first);
    midi.lastBar = uint32_t(last);
    midi.atBar = uint32_t(at);
    midi.line = r.line;
    midi.column = int(open) + 1;
    return true;
}

// "route 0: env1 -> osc_volume x1": a route's source, target and amount
// on one line, each a word or a byte.
bool parseRouteLine(LineReader& r, const std::vector<std::string>& words, PieceInstrument& instrument) {
    const char* form = "route needs: route N: SOURCE -> TARGET AMOUNT (N from 0 to 9)";
    int64_t route;
    if (words.size() != 6 || words[1].size() != 2 || words[1][1] != ':' ||
        !parseRanged(words[1].substr(0, 1), 0, 9, route) || words[3] != "->") {
        return r.fail(form);
    }
    const int params[3] = {ROUTE0_SOURCE + 3 * int(route), ROUTE0_TARGET + 3 * int(route),
                           ROUTE0_AMOUNT + 3 * int(route)};
    const std::string values[3] = {words[2], words[4], words[5]};
    for (int i = 0; i < 3; ++i) {
        if (!r.setParamText(instrument, params[i], values[i])) return false;
    }
    return true;
}

// "instrument NAME [from OTHER | from init | from preset "FILE.ttl"]". An
// instrument whose preset cannot be read is still defined (its bytes 0), so
// that the lines that use it are read and checked too.
bool parseInstrumentLine(LineReader& r, const std::vector<std::string>& words, const std::string& line,
                         PieceSource& source, std::unordered_map<std::string, size_t>& instrumentIndex) {
    // 'instrument lead from preset "lead.ttl"': the path may hold spaces.
    const bool fromPreset = words.size() >= 5 && words[2] == "from" && words[3] == "preset";
    if (!fromPreset && words.size() != 2 && !(words.size() == 4 && words[2] == "from")) {
        return r.fail("instrument needs: instrument NAME [from OTHER], or from init for the starting sound, "
                      "or from preset \"FILE.ttl\"");
    }
    if (!isName(words[1])) return r.fail("'" + words[1] + "' is not a name");
    auto earlier = instrumentIndex.find(words[1]);
    if (earlier != instrumentIndex.end()) {
        return r.fail("instrument '" + words[1] + "' is defined twice (first at line " +
                      std::to_string(source.instruments[earlier->second].line) + ")");
    }
    if (words[1] == STARTING_SOUND_NAME) return r.fail("'init' is the built-in starting sound");
    PieceInstrument instrument;
    bool read = true;
    if (fromPreset) {
        std::string path;
        if (!quotedText(line, path) || path.empty()) {
            return r.fail("instrument needs: instrument NAME from preset \"FILE.ttl\"");
        }
        if (path[0] != '/') path = folderOf(r.fileName) + path;
        PresetBytes preset;
        std::string fault;
        read = readPreset(path, preset, fault) || r.fail(fault);
        if (read) std::memcpy(instrument.params, preset.params, sizeof instrument.params);
        instrument.copied = true;
        instrument.presetPath = path;
    } else if (words.size() == 4 && words[3] == STARTING_SOUND_NAME) {
        std::memcpy(instrument.params, STARTING_SOUND, sizeof instrument.params);
        instrument.copied = true;
    } else if (words.size() == 4) {
        auto other = instrumentIndex.find(words[3]);
        if (other == instrumentIndex.end()) return r.fail("instrument '" + words[3] + "' is not defined above");
        const PieceInstrument& copy = source.instruments[other->second];
        std::memcpy(instrument.params, copy.params, sizeof instrument.params);
        std::memcpy(instrument.paramLines, copy.paramLines, sizeof instrument.paramLines);
        instrument.copied = true;
    }
    instrument.name = words[1];
    instrument.line = r.line;
    instrument.index = uint32_t(source.instruments.size());
    instrumentIndex[instrument.name] = source.instruments.size();
    source.instruments.push_back(instrument);
    return read;
}

// A pattern or instrument whose first line is faulty is not defined; its
// name is kept so that the lines that use it do not report it again.
void rememberUnreadName(const std::string& raw, PieceSource& source) {
    std::vector<std::string> words = splitWords(stripComment(raw));
    if (words.size() >= 2 && (words[0] == "pattern" || words[0] == "instrument") && isName(words[1])) {
        source.unreadNames.insert(words[1]);
    }
}

enum class Block { NONE, SKIP, INSTRUMENT, PATTERN, SECTION, RAW };

}  // namespace

uint32_t songRowsPerBar(const PieceSource& source) {
    return source.rowsPerBar ? source.rowsPerBar : 4 * source.rowsPerBeat;
}

uint32_t sectionRowsPerBar(const PieceSource& source, const PieceSection& section) {
    return section.rowsPerBar ? section.rowsPerBar : songRowsPerBar(source);
}

bool parseNoteName(const std::string& text, int32_t& note) {
    int64_t number;
    if (parseInt(text, number)) {
        if (number < 0 || number > 127) return false;
        note = int32_t(number);
        return true;
    }
    static const int32_t LETTER_SEMITONES[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (text.empty() || text[0] < 'A' || text[0] > 'G') return false;
    int32_t value = LETTER_SEMITONES[text[0] - 'A'];
    size_t i = 1;
    for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i) value += text[i] == '#' ? 1 : -1;
    int64_t octave;
    if (!parseRanged(text.substr(i), -1, 9, octave)) return false;
    int64_t result = (octave + 1) * 12 + value;
    if (result < 0 || result > 127) return false;
    note = int32_t(result);
    return true;
}

bool parsePieceSource(const std::string& text, const std::string& fileName, PieceSource& source,
                      std::string& error) {
    source = PieceSource();
    source.fileName = fileName;
    std::vector<std::string> errors;
    LineReader r{fileName, 0, errors, "", source.warnings};
    Block block = Block::NONE;
    int32_t defaultVelocity = 100;
    uint32_t defaultStep = 1;
    uint32_t cursor = 0;
    // Names to places, so that a source of many patterns reads in linear time.
    std::unordered_map<std::string, size_t> instrumentIndex, patternIndex;

    const std::vector<std::string> paramNames = parameterNames();

    // A leading byte-order mark says only that the text is UTF-8.
    std::istringstream in(text.compare(0, 3, BYTE_ORDER_MARK) == 0 ? text.substr(3) : text);
    auto readLine = [&]() -> bool {
        size_t nul = r.raw.find('\0');
        if (nul != std::string::npos) return r.failAtColumn(nul + 1, "a NUL byte: a source is plain text");
        std::string line = stripComment(r.raw);
        std::vector<std::string> words = splitWords(line);
        if (words.empty()) return true;
        const std::string& key = words[0];
        // Until a block's first line is read, the lines after it are not
        // taken for anything (a fault there is reported once).
        static const char* const KEYWORDS[] = {"title", "tempo",   "beat", "instrument", "pattern",
                                               "section", "raw", "midi", "loudness"};
        for (const char* keyword : KEYWORDS) {
            if (key == keyword) block = Block::SKIP;
        }

        if (key == "title") {
            if (!quotedText(line, source.title)) return r.fail("title needs a quoted text");
            block = Block::NONE;
        } else if (key == "tempo") {
            int64_t tempo;
            if (words.size() != 2 || !parseRanged(words[1], 0, 65535, tempo)) {
                return r.fail("tempo needs one number of beats per minute, 0 to 65535");
            }
            source.tempo = uint32_t(tempo);
            source.hasTempo = true;
            source.tempoLine = r.line;
            block = Block::NONE;
        } else if (key == "bar") {
            int64_t rows;
            if (words.size() != 2 || !parseRanged(words[1], 1, MAX_ROWS_PER_BAR, rows)) {
                return r.fail("bar needs the rows of a bar, 1 to " + std::to_string(MAX_ROWS_PER_BAR) +
                              " (3/4 in sixteenths is bar 12)");
            }
            // Inside a section it is that section's bar; elsewhere the song's.
            if (block == Block::SECTION) {
                source.sections.back().rowsPerBar = uint32_t(rows);
            } else {
                source.rowsPerBar = uint32_t(rows);
                block = Block::NONE;
            }
        } else if (key == "beat") {
            int64_t rows;
            if (words.size() != 2 || !parseRanged(words[1], 1, MAX_ROWS_PER_BEAT, rows)) {
                return r.fail("beat needs the rows of a beat, 1 to " + std::to_string(MAX_ROWS_PER_BEAT) +
                              " (beat 12 holds sixteenths and triplets)");
            }
            source.rowsPerBeat = uint32_t(rows);
            source.beatLine = r.line;
            block = Block::NONE;
        } else if (key == "instrument") {
            bool read = parseInstrumentLine(r, words, line, source, instrumentIndex);
            if (!source.instruments.empty() && source.instruments.back().line == r.line) block = Block::INSTRUMENT;
            return read;
        } else if (key == "pattern") {
            int64_t rows;
            if (words.size() != 3 || !isName(words[1])) return r.fail("pattern needs: pattern NAME ROWS");
            if (!parseRanged(words[2], 1, MAX_PATTERN_ROWS, rows)) {
                return r.fail("pattern rows must be 1 to " + std::to_string(MAX_PATTERN_ROWS));
            }
            if (words[1] == "rest") return r.fail("'rest' is the built-in silent bar");
            auto earlier = patternIndex.find(words[1]);
            if (earlier != patternIndex.end()) {
                return r.fail("pattern '" + words[1] + "' is defined twice (first at line " +
                              std::to_string(source.patterns[earlier->second].line) + ")");
            }
            PiecePattern pattern;
            pattern.name = words[1];
            pattern.rows = uint32_t(rows);
            pattern.line = r.line;
            patternIndex[pattern.name] = source.patterns.size();
            source.patterns.push_back(pattern);
            defaultVelocity = 100;
            defaultStep = 1;
            cursor = 0;
            block = Block::PATTERN;
        } else if (key == "section") {
            int64_t bars;
            if (words.size() != 3 || !isName(words[1])) return r.fail("section needs: section NAME BARS");
            if (!parseRanged(words[2], 1, MAX_SECTION_BARS, bars)) {
                return r.fail("section bars must be 1 to " + std::to_string(MAX_SECTION_BARS));
            }
            PieceSection section;
            section.name = words[1];
            section.bars = uint32_t(bars);
            section.line = r.line;
            source.sections.push_back(section);
            block = Block::SECTION;
        } else if (key == "raw") {
            if (words.size() != 2 || !isName(words[1])) return r.fail("raw needs: raw INSTRUMENT");
            RawBlock raw;
            raw.instrument = words[1];
            raw.line = r.line;
            source.rawBlocks.push_back(raw);
            block = Block::RAW;
        } else if (key == "loudness") {
            std::string problem;
            if (!parseLoudnessLine(words, source.loudness, problem)) return r.fail(problem);
            source.loudness.line = r.line;
            block = Block::NONE;
        } else if (key == "midi") {
            MidiLine midi;
            if (!parseMidiLine(r, line, midi)) return false;
            source.midiLines.push_back(midi);
            block = Block::NONE;
        } else if (block == Block::RAW) {
            if (!parseRawLine(r, words, source.rawBlocks.back())) return false;
        } else if (block == Block::INSTRUMENT) {
            PieceInstrument& instrument = source.instruments.back();
            if (key == "sound") {
                if (!quotedText(line, instrument.sound)) return r.fail("sound needs a quoted line");
            } else if (key == "events") {
                int64_t count;
                if (words.size() != 2 || !parseRanged(words[1], 0, 65535, count)) {
                    return r.fail("events needs one count, 0 to 65535");
                }
                instrument.expectedEvents = int32_t(count);
            } else if (key == "octave") {
                int64_t octave;
                uint8_t byte;
                std::string text = words.size() == 2 ? words[1] : "";
                if (!text.empty() && text[0] == '+') text.erase(0, 1);
                if (words.size() != 2 || !parseRanged(text, -4, 4, octave) || !octaveByte(int(octave), byte)) {
                    return r.fail("octave needs a shift of -4 to +4 octaves");
                }
                r.setParam(instrument, OSC_OCTAVE, byte);
            } else if (key == "route") {
                if (!parseRouteLine(r, words, instrument)) return false;
            } else if (key == "pan") {
                uint8_t byte;
                std::string problem;
                if (words.size() < 2 || words.size() > 3 ||
                    !parsePan(words[1], words.size() == 3 ? words[2] : "", byte, problem)) {
                    return r.fail(problem.empty() ? "pan needs: pan left N, pan right N or pan centre" : problem);
                }
                r.setParam(instrument, OSC_PAN, byte);
            } else {
                int32_t index = paramIndex(key);
                if (index < 0) return r.fail("'" + key + "' is not a parameter name" + didYouMean(key, paramNames));
                if (words.size() != 3 || words[1] != "=") {
                    return r.fail(key + " needs: " + key + " = VALUE (a byte, a word or a value in a unit: 800Hz)");
                }
                if (!r.setParamText(instrument, index, words[2])) return false;
            }
        } else if (block == Block::PATTERN) {
            PiecePattern& pattern = source.patterns.back();
            if (key == "grid") {
                if (!parseGrid(r, words, cursor, pattern)) return false;
            } else if (key == "vel") {
                int64_t v;
                if (words.size() != 2 || !parseRanged(words[1], 1, 127, v)) return r.fail("vel needs 1 to 127");
                defaultVelocity = int32_t(v);
            } else if (key == "step") {
                int64_t step;
                if (words.size() != 2 || !parseRanged(words[1], 1, 65535, step)) return r.fail("step needs 1 to 65535 rows");
                defaultStep = uint32_t(step);
            } else if (key == "at") {
                int64_t row;
                if (words.size() != 2 || !parseRanged(words[1], 0, 65535, row)) return r.fail("at needs a row, 0 to 65535");
                cursor = uint32_t(row);
            } else if (key == "play") {
                return parsePlayLine(r, words, defaultVelocity, defaultStep, cursor, pattern);
            } else {
                return r.fail("'" + key + "' is not a pattern line (play, grid, at, step, vel)" +
                              didYouMean(key, {"play", "grid", "at", "step", "vel"}));
            }
        } else if (block == Block::SECTION) {
            return parseTrackLine(r, words, source.sections.back());
        } else if (block != Block::SKIP) {
            return r.fail("'" + key +
                          "' outside a block (title, tempo, bar, beat, loudness, instrument, pattern, section, raw, "
                          "midi)" +
                          didYouMean(key, {"title", "tempo", "bar", "beat", "loudness", "instrument", "pattern",
                                           "section", "raw", "midi"}));
        }
        return true;
    };
    while (std::getline(in, r.raw)) {
        ++r.line;
        if (readLine()) continue;
        rememberUnreadName(r.raw, source);
        if (errors.size() >= MOST_ERRORS) {
            errors.resize(MOST_ERRORS);
            errors.push_back(fileName + ": stopping after " + std::to_string(MOST_ERRORS) + " errors");
            break;
        }
    }
    error.clear();
    for (const std::string& e : errors) error += (error.empty() ? "" : "\n") + e;
    return errors.empty();
}
