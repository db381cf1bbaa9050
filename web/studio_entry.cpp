// The studio's WebAssembly module: the piece compiler's library beside the
// engine of engine_entry.cpp. The page's compile worker uses the compiler
// (sources to images with their errors, warnings and layout; images back to
// sources; the parameter reference; MIDI files read and written); the audio
// worklet and the WAV worker play images with the engine, which here can
// also start at a row, mute instruments, report each one's level, and
// switch to a new version of the song at its next bar line exactly as the
// native live loop does (synth/song_switch.h), prepared a few blocks at a
// time between the worklet's blocks: the module has no threads.
//
// Every call reads its input from one buffer (studio_input) and leaves its
// result in two: bytes (studio_bytes) and text (studio_text, UTF-8).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bar_clock.h"
#include "bar_map.h"
#include "decompiler.h"
#include "midi_export.h"
#include "midi_import.h"
#include "piece_compiler.h"
#include "song/song_image.h"
#include "song/song_image_file.h"
#include "synth/mixing.h"
#include "synth/param_reference.h"
#include "synth/song_print.h"
#include "synth/song_switch.h"
#include "synth/synth.h"
#include "web/engine_entry.h"

namespace {

// The name the messages give the source: "song.song:12:5: what is wrong".
const char* const SOURCE_NAME = "song.song";

std::vector<uint8_t> input;
std::vector<uint8_t> outBytes;
std::string outText;
// The MIDI files dropped into the page, by the name a midi line gives.
std::map<std::string, std::vector<uint8_t>> midiFiles;

std::string inputText() { return std::string(input.begin(), input.end()); }

// A JSON string literal.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A midi line's file from those dropped into the page; the compiler reads
// them exactly as the native one reads files from disk.
bool readDroppedMidi(void*, const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
    auto file = midiFiles.find(path);
    if (file == midiFiles.end()) {
        problem = path + ": no such file: drop it into the page first";
        return false;
    }
    bytes = file->second;
    return true;
}

// Each instrument's notes as [row, length, note, velocity, ...] (an
// unreleased note lasts to the song's last row).
std::string notesJson(const SongImageFile& song) {
    std::string json = "[";
    const uint32_t lastRow = song.lastRow();
    for (size_t k = 0; k < song.instruments.size(); ++k) {
        json += k ? ",[" : "[";
        std::map<uint8_t, const SongImageEvent*> held;
        std::string notes;
        auto add = [&](const SongImageEvent& on, uint32_t endRow) {
            if (!notes.empty()) notes += ",";
            notes += std::to_string(on.row) + "," + std::to_string(endRow > on.row ? endRow - on.row : 1) + "," +
                     std::to_string(on.note) + "," + std::to_string(on.velocity);
        };
        for (const SongImageEvent& event : song.instruments[k].events) {
            auto playing = held.find(event.note);
            if (playing != held.end()) {
                add(*playing->second, event.row);
                held.erase(playing);
            }
            if (event.velocity > 0) held[event.note] = &event;
        }
        for (const auto& [note, on] : held) add(*on, lastRow);
        json += notes + "]";
    }
    return json + "]";
}

std::string barsJson(const std::vector<BarRun>& runs) {
    std::string json = "[";
    for (size_t i = 0; i < runs.size(); ++i) {
        json += (i ? ",[" : "[") + std::to_string(runs[i].startRow) + "," + std::to_string(runs[i].rowsPerBar) + "," +
                std::to_string(runs[i].rowsPerBeat) + "]";
    }
    return json + "]";
}

// Instruments left out of the mix (bit k for instrument k); each one's peak
// in the last block, in the output's full scale, before muting.
uint32_t mutedInstruments;
float instrumentPeaks[MAX_INSTRUMENTS];

void tapInstrument(void*, uint32_t slot, StereoBuffer block) {
    float peak = 0.0f;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        peak = std::fmax(peak, std::fmax(std::fabs(block.left[i]), std::fabs(block.right[i])));
    }
    Synth& synth = quillmoorSynth();
    instrumentPeaks[slot] = peak * gainFromParam(MIX_INSTRUMENT_VOLUME) * synth.pcmScale() / 32768.0f;
    if (mutedInstruments >> slot & 1) {
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) block.left[i] = block.right[i] = 0.0f;
    }
}

// A version of the song as the switch sees it: what a switch may keep of
// it (its print), its bars and its row's length. A start at a later row
// plays a shortened image whose instruments are not those the song has
// there: a switch from it renders every instrument forward.
struct StudioVersion {
    SongPrint print;
    BarMap bars;
    float rowDuration = 0.0f;
    bool onSongClock = false;
};

StudioVersion running;
// The next block's place in the running song's clock.
uint64_t songBlock;
BarClock barClock;
// The new version on its way in, and where it was offered.
SongSwitch change;
StudioVersion coming;
uint64_t comingBar;
uint32_t comingMuted;
// Whether the last block took the switch, and the song's clock there.
bool switched;
float switchTime;

// The input's image and, after its first imageBytes bytes, the bar runs as
// little-endian words (start row, rows per bar, rows per beat).
BarMap barsAfter(uint32_t imageBytes) {
    BarMap bars;
    auto word = [&](size_t at) {
        return uint32_t(input[at]) | uint32_t(input[at + 1]) << 8 | uint32_t(input[at + 2]) << 16 |
               uint32_t(input[at + 3]) << 24;
    };
    for (size_t at = imageBytes; at + 12 <= input.size(); at += 12) {
        bars.runs.push_back({word(at), word(at + 4), word(at + 8)});
    }
    return bars;
}

bool playableTempo(float rowDuration) { return std::isfinite(rowDuration) && rowDuration > 0.0f; }

}  // namespace

extern "C" {

// Room for the next call's input; null when the memory cannot grow so far.
uint8_t* studio_input(uint32_t bytes) {
    input.resize(bytes);
    return input.data();
}
const uint8_t* studio_bytes() { return outBytes.data(); }
uint32_t studio_bytes_size() { return uint32_t(outBytes.size()); }
const char* studio_text() { return outText.data(); }
uint32_t studio_text_size() { return uint32_t(outText.size()); }

// Keeps the input as the MIDI file a midi line names `name` (the name is
// the input's first nameBytes bytes, the file the rest). Its tracks, as
// --midi-info lists them, go to the text; 0 with the fault there when the
// file is not MIDI.
int studio_add_midi(uint32_t nameBytes) {
    if (nameBytes > input.size()) return 0;
    std::string name(input.begin(), input.begin() + nameBytes);
    std::vector<uint8_t> bytes(input.begin() + nameBytes, input.end());
    MidiFile file;
    std::string error;
    if (!file.parse(bytes.data(), bytes.size(), error)) {
        outText = name + ": " + error;
        return 0;
    }
    outText = name + ": format " + std::to_string(file.format) + ", " + std::to_string(file.tracks.size()) +
              " track(s)\n" + midiInfoText(file);
    midiFiles[name] = std::move(bytes);
    return 1;
}

// Compiles the source in the input. The image goes to the bytes (empty on
// failure); the text is JSON: the errors and warnings as the native compiler
// writes them ("song.song:12:5: ..."), and for a compiled source its
// instruments, sections, bars, tempo and notes.
int studio_compile() {
    // No loudness measure in the page: every member given, so that the
    // native one is not linked in.
    const PieceReading reading{readDroppedMidi, nullptr, nullptr};
    PieceLayout layout;
    std::string error, warnings;
    outBytes.clear();
    if (!compilePiece(inputText(), SOURCE_NAME, outBytes, error, &warnings, &layout, reading)) {
        outBytes.clear();
        outText = "{\"errors\":" + quoted(error) + ",\"warnings\":" + quoted(warnings) + "}";
        return 0;
    }
    SongImageFile song;
    song.parse(outBytes.data(), outBytes.size(), error);
    std::string names = "[", sections = "[";
    for (size_t k = 0; k < layout.instrumentNames.size(); ++k) names += (k ? "," : "") + quoted(layout.instrumentNames[k]);
    uint32_t bar = 0;
    for (size_t s = 0; s < layout.sections.size(); ++s) {
        const auto& [name, bars] = layout.sections[s];
        sections += (s ? ",[" : "[") + quoted(name) + "," + std::to_string(bar) + "," + std::to_string(bars) + "]";
        bar += bars;
    }
    outText = "{\"errors\":\"\",\"warnings\":" + quoted(warnings) + ",\"title\":" + quoted(layout.title) +
              ",\"tempo\":" + std::to_string(song.tempo) + ",\"instruments\":" + names + "],\"sections\":" +
              sections + "],\"bars\":" + barsJson(layout.bars) + ",\"totalRows\":" + std::to_string(layout.totalRows) +
              ",\"notes\":" + notesJson(song) + "}";
    return 1;
}

// The image in the input back to a source (the text); 0 with the fault.
int studio_decompile() {
    SongImageFile song;
    std::string error;
    if (!song.parse(input.data(), input.size(), error)) {
        outText = error;
        return 0;
    }
    DecompileOptions options;
    options.title = "Decompiled";
    outText = decompileSong(song, options);
    return 1;
}

// The image in the input as a type-1 MIDI file (the bytes), its instruments
// named by the text's lines; warnings go to the text. 0 when it is no image.
int studio_export_midi(uint32_t namesBytes) {
    if (namesBytes > input.size()) return 0;
    std::vector<std::string> names;
    std::string title, line;
    for (uint32_t i = 0; i < namesBytes; ++i) {
        if (input[i] != '\n') {
            line += char(input[i]);
        } else if (title.empty() && names.empty() && !line.empty() && line[0] == '#') {
            title = line.substr(1);
            line.clear();
        } else {
            names.push_back(line);
            line.clear();
        }
    }
    SongImageFile song;
    std::string error, warnings;
    if (!song.parse(input.data() + namesBytes, input.size() - namesBytes, error)) {
        outText = error;
        return 0;
    }
    while (names.size() < song.instruments.size()) names.push_back(decompiledInstrumentName(names.size()));
    outBytes = songToMidi(song, names, title, SOURCE_NAME, warnings).write();
    outText = warnings;
    return 1;
}

// The parameter reference: the Markdown of --params when markdown is 1,
// otherwise JSON for the editor's completion, one entry per parameter:
// [name, group, what it does, words, word rule, [values at the landmark bytes]].
void studio_params(int markdown) {
    if (markdown) {
        outText = parameterReferenceText();
        return;
    }
    outText = "{\"landmarks\":[";
    for (uint32_t i = 0; i < PARAM_LANDMARK_COUNT; ++i) {
        outText += (i ? "," : "") + std::to_string(PARAM_LANDMARK_BYTES[i]);
    }
    outText += "],\"params\":[";
    for (int p = 0; p < int(PARAM_COUNT); ++p) {
        const ParamReference& ref = paramReference(p);
        std::string words = "[", values = "[";
        for (uint32_t w = 0; w < ref.wordCount; ++w) words += (w ? "," : "") + quoted(ref.words[w].word);
        for (uint32_t i = 0; i < PARAM_LANDMARK_COUNT; ++i) {
            values += (i ? "," : "") + quoted(paramValueText(p, PARAM_LANDMARK_BYTES[i]));
        }
        outText += (p ? ",[" : "[") + quoted(ref.name) + "," + quoted(paramGroupName(ref.group)) + "," +
                   quoted(ref.does ? ref.does : "") + "," + words + "]," + quoted(ref.wordForm ? ref.wordForm : "") +
                   "," + values + "]]";
    }
    outText += "]}";
}

// Starts the engine on the image in the input (its first imageBytes bytes,
// its bar runs after them) from the given row: the events before it are
// left out (notes still held there are not heard) and the rest move
// earlier by as many rows, so listening can begin at any bar at once. From
// row 0 the engine plays exactly as quillmoor_start does. 1: playing; 0:
// refused (the text says why).
int studio_start(uint32_t tick, uint32_t fromRow, uint32_t imageBytes) {
    if (imageBytes > input.size()) return 0;
    SongImageFile song;
    std::string error;
    if (!song.parse(input.data(), imageBytes, error)) {
        outText = error;
        return 0;
    }
    std::vector<uint8_t> image;
    if (fromRow == 0) {
        image.assign(input.begin(), input.begin() + imageBytes);
    } else {
        for (SongImageInstrument& instrument : song.instruments) {
            std::vector<SongImageEvent> kept;
            std::map<uint8_t, bool> heldAtStart;
            for (const SongImageEvent& event : instrument.events) {
                if (event.row < fromRow) {
                    heldAtStart[event.note] = event.velocity > 0;
                    continue;
                }
                // The release of a note that began before the start has nothing to end.
                bool& held = heldAtStart[event.note];
                bool orphanRelease = event.velocity == 0 && held;
                held = false;
                if (!orphanRelease) kept.push_back({event.row - fromRow, event.note, event.velocity});
            }
            instrument.events = std::move(kept);
        }
        if (!song.write(image, error)) {
            outText = error;
            return 0;
        }
    }
    uint8_t* at = quillmoor_song_buffer(uint32_t(image.size()));
    if (!at) {
        outText = "no memory for the song image";
        return 0;
    }
    std::copy(image.begin(), image.end(), at);
    if (!quillmoor_start(tick)) {
        outText = "the song image was refused";
        return 0;
    }
    Synth& synth = quillmoorSynth();
    // The tap only reads while nothing is muted: the output stays the engine's own.
    synth.instrumentTap = tapInstrument;
    // The opening effects, made now as the first block would make them, and
    // the song's print, which a switch compares the next version with.
    settleOpeningEffects(synth, running.print);
    running.bars = barsAfter(imageBytes);
    running.rowDuration = songRowDuration(song.tempo);
    running.onSongClock = fromRow == 0;
    // At tempo 0 every row is endlessly long: the song never leaves its first block.
    const bool later = fromRow > 0 && playableTempo(running.rowDuration);
    songBlock = later ? barClock.blockHolding(synth, float(fromRow) * running.rowDuration) : 0;
    return 1;
}

// Renders the next block (16-bit stereo, as quillmoor_render_block), taking
// the switch first when it was offered for this block. Allocates nothing.
const int16_t* studio_render_block() {
    if (change.takeOver(quillmoorSynth(), songBlock)) {
        switched = true;
        switchTime = quillmoorSynth().songTime;
        mutedInstruments = comingMuted;
    }
    songBlock += 1;
    return quillmoor_render_block();
}

// Begins a switch of the playing song to the image in the input (its first
// imageBytes bytes, its bar runs after them), replacing one on its way;
// `muted` is the mask it plays with.
// Instruments whose print matches one of the running song's keep running;
// the others are rendered forward from the start by studio_switch_step.
// The text lists the slots rendered forward (JSON). 0 with the fault.
int studio_switch_begin(uint32_t imageBytes, uint32_t muted) {
    change.release();
    comingMuted = muted;
    Synth& synth = quillmoorSynth();
    if (imageBytes > input.size() || !synth.playing.load()) {
        outText = "nothing is playing to switch from";
        return 0;
    }
    const SongImageCheck check = checkSongImage(input.data(), imageBytes);
    SongImageFile song;
    if (!check.ok || !song.parse(input.data(), imageBytes, outText)) {
        if (!check.ok) outText = check.error;
        return 0;
    }
    coming.bars = barsAfter(imageBytes);
    coming.rowDuration = songRowDuration(song.tempo);
    coming.onSongClock = true;
    if (!playableTempo(coming.rowDuration)) {
        outText = "the new version has tempo 0";
        return 0;
    }
    if (!change.begin(running.print, synth.masterVolume, input.data(), imageBytes, !running.onSongClock)) {
        outText = "no memory for the new version";
        return 0;
    }
    outText = "[";
    for (uint32_t n = 0; n < change.changedCount; ++n) outText += (n ? "," : "") + std::to_string(change.changed[n]);
    outText += "]";
    return 1;
}

// Between blocks: renders the new version's changed instruments forward by
// up to `blocks` blocks towards the first bar line still ahead of both the
// running song and what is rendered, and once there offers the switch for
// that bar line's block. 0: no switch on its way; 1: rendering forward; 2:
// offered; 3: that bar line is at or past endRow (a loop's end; 0: none),
// and the switch is dropped.
int studio_switch_step(uint32_t blocks, uint32_t endRow) {
    if (!change.next || switched) return 0;
    if (change.stage.load() == SWITCH_READY) return 2;
    const uint64_t earliest = change.rendered > songBlock ? change.rendered : songBlock;
    // A song at tempo 0 has no bar lines: the switch is made at the first block it can reach.
    uint64_t at = earliest;
    comingBar = 0;
    if (playableTempo(running.rowDuration)) {
        at = barClock.nextBarBlock(quillmoorSynth(), running.bars, running.rowDuration, earliest, comingBar);
        if (endRow > 0 && running.bars.barStartRow(comingBar) >= endRow) {
            change.release();
            return 3;
        }
    }
    if (change.rendered < at) {
        const uint64_t to = change.rendered + blocks < at ? change.rendered + blocks : at;
        if (!change.renderTo(to, 1)) {
            change.release();
            return 0;
        }
        if (change.rendered < at) return 1;
    }
    change.offerAt(at);
    return 2;
}

// After a block that took the switch: the new version becomes the running
// one and what it replaced is freed. The text is JSON: the block and bar it
// switched at, the row its block starts at and the song's length in blocks.
// 0 when no switch was taken.
int studio_switch_taken() {
    if (!switched) return 0;
    switched = false;
    const uint64_t at = songBlock - 1;
    std::swap(running.print, change.print);
    running.bars = coming.bars;
    running.rowDuration = coming.rowDuration;
    running.onSongClock = true;
    change.release();
    const double row = double(switchTime) / double(running.rowDuration);
    outText = "{\"block\":" + std::to_string(at) + ",\"bar\":" + std::to_string(comingBar) +
              ",\"row\":" + std::to_string(row) + ",\"blocks\":" + std::to_string(songLengthBlocks(quillmoorSynth())) +
              "}";
    return 1;
}

// A mask set while a switch is on its way is the new version's too.
void studio_mute(uint32_t mask) { mutedInstruments = comingMuted = mask; }
// The instruments' peaks of the last block (MAX_INSTRUMENTS floats).
const float* studio_levels() { return instrumentPeaks; }

}  // extern "C"
