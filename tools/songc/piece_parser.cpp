// Reads the .song text format line by line. Blocks start with a keyword
// (instrument, pattern, section, raw) and run to the next one. Each kind of
// line is one row of LINE_KINDS: its word, where it may stand and the
// handler that reads it; the keyword lists of the messages come from it.
// A faulty line is reported and skipped, so one run reports every fault
// (up to a limit).
#include "piece_parser.h"

#include <cstring>
#include <sstream>
#include <unordered_map>

#include "bar_map.h"
#include "block_lines.h"
#include "file_system.h"
#include "nearest_names.h"
#include "param_words.h"
#include "source_text.h"
#include "synth/param_id.h"
#include "synth/starting_sound.h"

namespace {

const int64_t MAX_SECTION_BARS = 4096;
const int64_t MAX_PATTERN_ROWS = 65535;
const int64_t MAX_ROWS_PER_BAR = 65535;
const int64_t MAX_ROWS_PER_BEAT = 960;
// "instrument lead from init" starts from the engine's starting sound.
const char* const STARTING_SOUND_NAME = "init";
const char* const BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The block the lines being read belong to. SKIP: a block whose first line
// was faulty; its lines are not taken for anything (the fault is reported
// once).
enum class Block { NONE, SKIP, INSTRUMENT, PATTERN, SECTION, RAW };

// What the parser knows between lines.
struct PieceParser {
    LineReader r;
    PieceSource& source;
    Block block = Block::NONE;
    int32_t defaultVelocity = 100;  // a pattern's "vel"
    uint32_t defaultStep = 1;       // a pattern's "step"
    uint32_t cursor = 0;            // the pattern's row the next note goes to
    // Names to places, so that a source of many patterns reads in linear time.
    std::unordered_map<std::string, size_t> instrumentIndex, patternIndex;
    std::string line;                // the line without its comment
    std::vector<std::string> words;  // its words; words[0] is its keyword

    PieceParser(const LineReader& reader, PieceSource& into) : r(reader), source(into) {}
};

// Where a kind of line may stand.
enum class Place {
    SONG,             // anywhere: it ends the block it stands in
    SONG_OR_SECTION,  // anywhere: in a section it is the section's, elsewhere it ends the block
    INSTRUMENT,       // in an instrument block, beside the parameter lines
    PATTERN,          // in a pattern block
};

struct LineKind {
    const char* word;
    Place place;
    bool (*read)(PieceParser& p);
};


// "instrument NAME [from OTHER | from init | from preset "FILE.ttl"]". A
// preset is read after the parse, by resolvePresets.
bool readInstrumentLine(PieceParser& p) {
    LineReader& r = p.r;
    const std::vector<std::string>& words = p.words;
    PieceSource& source = p.source;
    std::unordered_map<std::string, size_t>& instrumentIndex = p.instrumentIndex;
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
    if (fromPreset) {
        std::string path;
        if (!quotedText(p.line, path) || path.empty()) {
            return r.fail("instrument needs: instrument NAME from preset \"FILE.ttl\"");
        }
        if (path[0] != '/') path = folderOf(r.fileName) + path;
        // The preset's bytes are read after the parse (resolvePresets).
        instrument.copied = true;
        instrument.presetPath = path;
        instrument.presetLineText = r.raw;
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
        instrument.copiedFrom = int32_t(other->second);
    }
    instrument.name = words[1];
    instrument.line = r.line;
    instrument.index = uint32_t(source.instruments.size());
    instrumentIndex[instrument.name] = source.instruments.size();
    source.instruments.push_back(instrument);
    return true;
}

bool readTitle(PieceParser& p) {
    if (!quotedText(p.line, p.source.title)) return p.r.fail("title needs a quoted text");
    p.block = Block::NONE;
    return true;
}

bool readTempo(PieceParser& p) {
    int64_t tempo;
    if (p.words.size() != 2 || !parseRanged(p.words[1], 0, 65535, tempo)) {
        return p.r.fail("tempo needs one number of beats per minute, 0 to 65535");
    }
    p.source.tempo = uint32_t(tempo);
    p.source.hasTempo = true;
    p.source.tempoLine = p.r.line;
    p.block = Block::NONE;
    return true;
}

// "bar 12", "bar 12 6/8": the rows of a bar, and its meter when the rows
// alone do not say it (12 rows read as 3/4).
bool readBar(PieceParser& p) {
    int64_t rows;
    BarMeter meter = {0, 0};
    if (p.words.size() < 2 || p.words.size() > 3 || !parseRanged(p.words[1], 1, MAX_ROWS_PER_BAR, rows)) {
        return p.r.fail("bar needs the rows of a bar, 1 to " + std::to_string(MAX_ROWS_PER_BAR) +
                        " (3/4 in sixteenths is bar 12)");
    }
    if (p.words.size() == 3 && !parseMeter(p.words[2], meter)) {
        return p.r.fail("'" + p.words[2] + "' is not a meter: BEATS/NOTE, 1 to 255 beats of a 1, 2, 4, 8, 16 or 32 "
                        "(bar 12 6/8)");
    }
    // Inside a section it is that section's bar; elsewhere the song's.
    if (p.block == Block::SECTION) {
        p.source.sections.back().rowsPerBar = uint32_t(rows);
        p.source.sections.back().meter = meter;
        p.source.sections.back().barLine = p.r.line;
    } else {
        p.source.rowsPerBar = uint32_t(rows);
        p.source.meter = meter;
        p.source.barLine = p.r.line;
        p.block = Block::NONE;
    }
    return true;
}

bool readBeat(PieceParser& p) {
    int64_t rows;
    if (p.words.size() != 2 || !parseRanged(p.words[1], 1, MAX_ROWS_PER_BEAT, rows)) {
        return p.r.fail("beat needs the rows of a beat, 1 to " + std::to_string(MAX_ROWS_PER_BEAT) +
                        " (beat 12 holds sixteenths and triplets)");
    }
    p.source.rowsPerBeat = uint32_t(rows);
    p.source.beatLine = p.r.line;
    p.block = Block::NONE;
    return true;
}

bool readLoudness(PieceParser& p) {
    std::string problem;
    if (!parseLoudnessLine(p.words, p.source.loudness, problem)) return p.r.fail(problem);
    p.source.loudness.line = p.r.line;
    p.block = Block::NONE;
    return true;
}

bool readInstrument(PieceParser& p) {
    bool read = readInstrumentLine(p);
    if (!p.source.instruments.empty() && p.source.instruments.back().line == p.r.line) p.block = Block::INSTRUMENT;
    return read;
}

bool readPattern(PieceParser& p) {
    const std::vector<std::string>& words = p.words;
    int64_t rows;
    if (words.size() != 3 || !isName(words[1])) return p.r.fail("pattern needs: pattern NAME ROWS");
    if (!parseRanged(words[2], 1, MAX_PATTERN_ROWS, rows)) {
        return p.r.fail("pattern rows must be 1 to " + std::to_string(MAX_PATTERN_ROWS));
    }
    if (words[1] == "rest") return p.r.fail("'rest' is the built-in silent bar");
    auto earlier = p.patternIndex.find(words[1]);
    if (earlier != p.patternIndex.end()) {
        return p.r.fail("pattern '" + words[1] + "' is defined twice (first at line " +
                        std::to_string(p.source.patterns[earlier->second].line) + ")");
    }
    PiecePattern pattern;
    pattern.name = words[1];
    pattern.rows = uint32_t(rows);
    pattern.line = p.r.line;
    p.patternIndex[pattern.name] = p.source.patterns.size();
    p.source.patterns.push_back(pattern);
    p.defaultVelocity = 100;
    p.defaultStep = 1;
    p.cursor = 0;
    p.block = Block::PATTERN;
    return true;
}

bool readSection(PieceParser& p) {
    int64_t bars;
    if (p.words.size() != 3 || !isName(p.words[1])) return p.r.fail("section needs: section NAME BARS");
    if (!parseRanged(p.words[2], 1, MAX_SECTION_BARS, bars)) {
        return p.r.fail("section bars must be 1 to " + std::to_string(MAX_SECTION_BARS));
    }
    PieceSection section;
    section.name = p.words[1];
    section.bars = uint32_t(bars);
    section.line = p.r.line;
    p.source.sections.push_back(section);
    p.block = Block::SECTION;
    return true;
}

bool readRaw(PieceParser& p) {
    if (p.words.size() != 2 || !isName(p.words[1])) return p.r.fail("raw needs: raw INSTRUMENT");
    RawBlock raw;
    raw.instrument = p.words[1];
    raw.line = p.r.line;
    p.source.rawBlocks.push_back(raw);
    p.block = Block::RAW;
    return true;
}

bool readMidi(PieceParser& p) {
    MidiLine midi;
    if (!parseMidiLine(p.r, p.line, midi)) return false;
    p.source.midiLines.push_back(midi);
    p.block = Block::NONE;
    return true;
}

bool readSound(PieceParser& p) {
    return quotedText(p.line, p.source.instruments.back().sound) || p.r.fail("sound needs a quoted line");
}

bool readEvents(PieceParser& p) {
    int64_t count;
    if (p.words.size() != 2 || !parseRanged(p.words[1], 0, 65535, count)) {
        return p.r.fail("events needs one count, 0 to 65535");
    }
    p.source.instruments.back().expectedEvents = int32_t(count);
    return true;
}

bool readOctave(PieceParser& p) {
    int64_t octave;
    uint8_t byte;
    std::string text = p.words.size() == 2 ? p.words[1] : "";
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    if (p.words.size() != 2 || !parseRanged(text, -4, 4, octave) || !octaveByte(int(octave), byte)) {
        return p.r.fail("octave needs a shift of -4 to +4 octaves");
    }
    setParam(p.r, p.source.instruments.back(), OSC_OCTAVE, byte);
    return true;
}

bool readRoute(PieceParser& p) { return parseRouteLine(p.r, p.words, p.source.instruments.back()); }

bool readPan(PieceParser& p) {
    const std::vector<std::string>& words = p.words;
    uint8_t byte;
    std::string problem;
    if (words.size() < 2 || words.size() > 3 ||
        !parsePan(words[1], words.size() == 3 ? words[2] : "", byte, problem)) {
        return p.r.fail(problem.empty() ? "pan needs: pan left N, pan right N or pan centre" : problem);
    }
    setParam(p.r, p.source.instruments.back(), OSC_PAN, byte);
    return true;
}

bool readPlay(PieceParser& p) {
    return parsePlayLine(p.r, p.words, p.defaultVelocity, p.defaultStep, p.cursor, p.source.patterns.back());
}

bool readGrid(PieceParser& p) { return parseGrid(p.r, p.words, p.cursor, p.source.patterns.back()); }

bool readAt(PieceParser& p) {
    int64_t row;
    if (p.words.size() != 2 || !parseRanged(p.words[1], 0, 65535, row)) return p.r.fail("at needs a row, 0 to 65535");
    p.cursor = uint32_t(row);
    return true;
}

bool readStep(PieceParser& p) {
    int64_t step;
    if (p.words.size() != 2 || !parseRanged(p.words[1], 1, 65535, step)) return p.r.fail("step needs 1 to 65535 rows");
    p.defaultStep = uint32_t(step);
    return true;
}

bool readVel(PieceParser& p) {
    int64_t v;
    if (p.words.size() != 2 || !parseRanged(p.words[1], 1, 127, v)) return p.r.fail("vel needs 1 to 127");
    p.defaultVelocity = int32_t(v);
    return true;
}

// Every kind of line but an instrument's parameter lines, a section's
// tracks and a raw block's events. The order is that of the messages' lists.
const LineKind LINE_KINDS[] = {
    {"title", Place::SONG, readTitle},
    {"tempo", Place::SONG, readTempo},
    {"bar", Place::SONG_OR_SECTION, readBar},
    {"beat", Place::SONG, readBeat},
    {"loudness", Place::SONG, readLoudness},
    {"instrument", Place::SONG, readInstrument},
    {"pattern", Place::SONG, readPattern},
    {"section", Place::SONG, readSection},
    {"raw", Place::SONG, readRaw},
    {"midi", Place::SONG, readMidi},
    {"sound", Place::INSTRUMENT, readSound},
    {"events", Place::INSTRUMENT, readEvents},
    {"octave", Place::INSTRUMENT, readOctave},
    {"route", Place::INSTRUMENT, readRoute},
    {"pan", Place::INSTRUMENT, readPan},
    {"play", Place::PATTERN, readPlay},
    {"grid", Place::PATTERN, readGrid},
    {"at", Place::PATTERN, readAt},
    {"step", Place::PATTERN, readStep},
    {"vel", Place::PATTERN, readVel},
};

// SONG takes in the lines that may also stand in a section.
bool standsIn(const LineKind& kind, Place place) {
    return kind.place == place || (place == Place::SONG && kind.place == Place::SONG_OR_SECTION);
}

const LineKind* findLineKind(const std::string& word, Place place) {
    for (const LineKind& kind : LINE_KINDS) {
        if (standsIn(kind, place) && word == kind.word) return &kind;
    }
    return nullptr;
}

std::vector<std::string> lineWords(Place place) {
    std::vector<std::string> words;
    for (const LineKind& kind : LINE_KINDS) {
        if (standsIn(kind, place)) words.push_back(kind.word);
    }
    return words;
}

// "play, grid, at, step, vel"
std::string listed(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

int32_t paramIndex(const std::string& name) {
    for (uint32_t i = 0; i < PIECE_PARAM_COUNT; ++i) {
        if (name == PARAM_NAMES[i]) return int32_t(i);
    }
    return -1;
}

// "VOLUME = -6dB"; a misspelt word is matched against every word an
// instrument block may hold, and the song's.
bool readParamLine(PieceParser& p) {
    const std::string& key = p.words[0];
    int32_t index = paramIndex(key);
    if (index < 0) {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> all(PARAM_NAMES, PARAM_NAMES + PIECE_PARAM_COUNT);
            for (const std::string& word : lineWords(Place::INSTRUMENT)) all.push_back(word);
            for (const std::string& word : lineWords(Place::SONG)) all.push_back(word);
            return all;
        }();
        return p.r.fail("'" + key + "' is not a parameter name" + didYouMean(key, names));
    }
    if (p.words.size() != 3 || p.words[1] != "=") {
        return p.r.fail(key + " needs: " + key + " = VALUE (a byte, a word or a value in a unit: 800Hz)");
    }
    return setParamText(p.r, p.source.instruments.back(), index, p.words[2]);
}

// A line of a block, not one of the song's keywords.
bool readBlockLine(PieceParser& p) {
    const std::string& key = p.words[0];
    const LineKind* kind = nullptr;
    switch (p.block) {
        case Block::RAW:
            return parseRawLine(p.r, p.words, p.source.rawBlocks.back());
        case Block::SECTION:
            return parseTrackLine(p.r, p.words, p.source.sections.back());
        case Block::INSTRUMENT:
            kind = findLineKind(key, Place::INSTRUMENT);
            return kind ? kind->read(p) : readParamLine(p);
        case Block::PATTERN: {
            kind = findLineKind(key, Place::PATTERN);
            if (kind) return kind->read(p);
            static const std::vector<std::string> words = lineWords(Place::PATTERN);
            return p.r.fail("'" + key + "' is not a pattern line (" + listed(words) + ")" + didYouMean(key, words));
        }
        case Block::SKIP:
            return true;
        case Block::NONE:
            break;
    }
    static const std::vector<std::string> words = lineWords(Place::SONG);
    return p.r.fail("'" + key + "' outside a block (" + listed(words) + ")" + didYouMean(key, words));
}

// One line: false when it holds a fault (reported).
bool readLine(PieceParser& p) {
    size_t nul = p.r.raw.find('\0');
    if (nul != std::string::npos) return p.r.failAtColumn(nul + 1, "a NUL byte: a source is plain text");
    p.line = stripComment(p.r.raw);
    p.words = splitWords(p.line);
    if (p.words.empty()) return true;
    const LineKind* kind = findLineKind(p.words[0], Place::SONG);
    if (!kind) return readBlockLine(p);
    // Until a block's first line is read, the lines after it are not
    // taken for anything.
    if (kind->place == Place::SONG) p.block = Block::SKIP;
    return kind->read(p);
}

// A pattern or instrument whose first line is faulty is not defined; its
// name is kept so that the lines that use it do not report it again.
void rememberUnreadName(const std::string& raw, PieceSource& source) {
    std::vector<std::string> words = splitWords(stripComment(raw));
    if (words.size() >= 2 && (words[0] == "pattern" || words[0] == "instrument") && isName(words[1])) {
        source.unreadNames.insert(words[1]);
    }
}

}  // namespace

bool parsePieceSource(const std::string& text, const std::string& fileName, PieceSource& source,
                      std::string& error) {
    source = PieceSource();
    source.fileName = fileName;
    std::vector<std::string> errors;
    PieceParser p(LineReader{fileName, 0, errors, "", source.warnings}, source);
    // A leading byte-order mark says only that the text is UTF-8.
    std::istringstream in(text.compare(0, 3, BYTE_ORDER_MARK) == 0 ? text.substr(3) : text);
    bool stopped = false;
    while (!stopped && std::getline(in, p.r.raw)) {
        ++p.r.line;
        if (readLine(p)) continue;
        rememberUnreadName(p.r.raw, source);
        stopped = errors.size() >= MOST_ERRORS;
    }
    error = joinErrors(errors, fileName, stopped);
    return errors.empty();
}
