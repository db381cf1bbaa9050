// quillmoor-render: renders a song image (the embedded piece by default) to
// a WAV file exactly as the player would stream it, block by block.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tick.h"
#include "loudness_summary.h"
#include "render_options.h"
#include "song/note_event.h"
#include "song/song_image.h"
#include "song_file.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/non_finite_log.h"
#include "synth/synth.h"
#include "file_system.h"
#include "sound_file.h"
#include "live_loop.h"
#include "play_session.h"
#include "render_meter.h"
#include "song_source.h"
#include "wav_file.h"
#if QUILLMOOR_LV2_PRESETS
#include "lv2_preset_reader.h"
#endif

namespace {

// Seconds of sound rendered past the last event when neither --seconds nor --blocks is given.
const double TAIL_SECONDS = 10.0;
// A default length beyond this is more likely a slow tempo than a wish.
const double LONGEST_DEFAULT_SECONDS = 3600.0;
// Printed after RENDER_USAGE for --help.
const char* const HELP_TEXT =
    "Renders a Quillmoor song image to 16-bit stereo 44,100 Hz sound, exactly as the player\n"
    "streams it.\n"
    "\n"
    "  SONG               a song image file, or a piece source (.song) compiled on the fly;\n"
    "                     without it, the embedded piece\n"
    "  -o OUT             output file; '-' for standard output\n"
    "                     (default: SONG with .wav, or quillmoor.wav)\n"
    "  --seconds S        render ceil(S * 44100 / 512) blocks\n"
    "  --blocks N         render exactly N blocks of 512 frames\n"
    "                     (default: to the last event plus 10 seconds)\n"
    "  --tick N           every read of the millisecond clock returns N: byte-identical renders\n"
    "  --raw              headerless samples instead of a WAV file (also for OUT.raw)\n"
    "  --float            WAV with 32-bit float samples: the mix before rounding to 16 bits\n"
    "                     (OUT.flac writes FLAC)\n"
    "  --stems DIR        also write DIR/NN.wav, each instrument's share of the mix\n"
    "                     (DIR/NN-name.wav when a .song source names its instruments),\n"
    "                     and end with a table of each stem's loudness, peak and share\n"
    "  --info             print the song's shape and exit\n"
    "  --save-image FILE  write the song image being rendered and exit\n"
    "  --bench            render without writing; print speed figures\n"
    "  --quiet            measure no loudness and leave out the closing line; clipped samples\n"
    "                     are still counted and warned of\n"
    "  --play             play through the sound device (SDL_AUDIODRIVER chooses it) with a\n"
    "                     progress line; ends after the song's tail, or on Enter or Ctrl-C\n"
    "  --from BAR|TIME    with --play: start at a bar (from 0, as a .song source lays its bars\n"
    "                     out; 16 rows each in an image) or a time\n"
    "                     (1:05, 1:05.5, 65s); what comes before is rendered silently\n"
    "  --watch            with --play: follow SONG (a .song source) and every file it reads; a\n"
    "                     change that compiles is heard from the next bar line, exactly as the\n"
    "                     new version plays there; until Enter or Ctrl-C\n"
    "  --loop A-B         with --play: bars A to B-1 over and over, each pass as --from A\n"
    "  --mute NAME,...    with --play: leave these instruments (names or numbers from 0) out of\n"
    "                     the mix; keys: space pauses, m or s and a number mute or solo, l loops\n"
    "  --solo NAME,...    with --play: hear only these instruments\n"
    "  --threads N        render the instruments of each block on N threads (default: one per\n"
    "                     core, one with --play); the output is the same for every N\n"
    "  --help, --version\n"
    "  --                 ends the options: a song named '-x.bin' follows it\n"
    "\n"
    "Numbers are plain decimal; --seconds takes a fraction (2.5). A default length over an\n"
    "hour is refused, as is a WAV file over 4 GiB (use --raw). Files are replaced only when\n"
    "complete; an output that is the song itself is refused. A file render ends with one\n"
    "line on standard error: its length, peak, clipped samples, loudness (LUFS) and true peak,\n"
    "measured on a thread of its own beside the render. Any clipped sample is warned of, with\n"
    "the instrument loudest where the mix clips.\n"
    "\n"
    "Exit status: 0 success, 1 bad input or failed output, 2 bad usage.\n";

// One synth for the whole run; its address never changes.
Synth synth;
// --play's live loop: watching, looping, muting.
LiveLoop liveLoop;

// The extension is cut only when the last dot comes after the last slash, so "songs/a.bin" becomes
// "songs/a.wav" while "v1.2/a" becomes "v1.2/a.wav". --raw gives ".raw", and the embedded piece
// gets a fixed name.
std::string defaultOutput(const RenderOptions& o) {
    if (o.songPath.empty()) return "quillmoor.wav";
    std::string base = o.songPath;
    size_t slash = base.find_last_of("/\\");
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    return base + (o.raw ? ".raw" : ".wav");
}

void printInfo(const SongShape& s, const std::string& name) {
    std::printf("song:           %s\n", name.c_str());
    std::printf("instruments:    %u\n", s.instruments);
    std::printf("tempo:          %u bpm\n", s.tempo);
    std::printf("row duration:   %.9g s\n", double(s.rowDuration));
    std::printf("events:        ");
    uint64_t total = 0;
    for (uint32_t count : s.eventCounts) {
        std::printf(" %u", count);
        total += count;
    }
    std::printf(" (%llu in all)\n", (unsigned long long)total);
    std::printf("notes:          %u to %u\n", s.lowestNote, s.highestNote);
    // The time is multiplied in float, the same way renderLength derives the default length from
    // the last row.
    std::printf("last event:     row %u, %.2f s\n", s.lastRow,
                double(float(s.lastRow) * s.rowDuration));
    std::printf("image:          %llu bytes\n", (unsigned long long)s.bytes);
}

// The factor is audio seconds per wall second, and the time left is the audio still to render
// divided by it. For example, 100 s done in 10 s of wall time is 10x, and 50 s more then gives 5 s
// left. The leading carriage return overwrites the line each time, and a total of 0 shows 100%.
void showProgress(uint64_t done, uint64_t total, double wallSeconds) {
    double audioSeconds = double(done) * BLOCK_FRAMES / SAMPLE_RATE;
    double factor = wallSeconds > 0 ? audioSeconds / wallSeconds : 0;
    double left = factor > 0 ? (double(total - done) * BLOCK_FRAMES / SAMPLE_RATE) / factor : 0;
    std::fprintf(stderr, "\r%5.1f%%  %6.1fx real time  %4.0f s left ",
                 total ? 100.0 * double(done) / double(total) : 100.0, factor, left);
}

// Hours are not wrapped: 3725 s prints as "1:02:05".
std::string clockTime(uint64_t whole) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02u:%02u", (unsigned long long)(whole / 3600),
                  unsigned(whole / 60 % 60), unsigned(whole % 60));
    return text;
}

// The blocks to render: as asked, or to the last event plus the tail.
bool renderLength(const RenderOptions& o, const SongShape& shape, uint64_t& blocks, std::string& error) {
    // --blocks wins over --seconds when both are set.
    if (o.haveBlocks) {
        blocks = o.blocks;
        return true;
    }
    // Without --seconds, the length is the last event's time (float row × row duration) plus
    // TAIL_SECONDS.
    double seconds = o.haveSeconds ? o.seconds : double(float(shape.lastRow) * shape.rowDuration) + TAIL_SECONDS;
    if (!std::isfinite(seconds)) seconds = TAIL_SECONDS;  // tempo 0: nothing ever plays
    // The hour limit applies only to the default length; an explicit --seconds may be longer.
    if (!o.haveSeconds && seconds > LONGEST_DEFAULT_SECONDS) {
        uint64_t whole = uint64_t(std::llround(seconds));
        error = "the song runs " + clockTime(whole) + " (" + std::to_string(whole) +
                " s) to its last event and tail, over an hour; give --seconds or --blocks to render that much";
        return false;
    }
    // Rounded up to whole blocks: 2.5 s is 2.5 × 44100 / 512 = 215.3, so 216 blocks.
    blocks = uint64_t(std::ceil(seconds * SAMPLE_RATE / BLOCK_FRAMES));
    return true;
}

// "03.wav", or "03-bass.wav" when the source names the instrument.
std::string stemPath(const RenderOptions& o, uint32_t instrument, const std::vector<std::string>& names) {
    char number[16];
    // The slash joins the number to the directory. Instrument 3, with stems dir "out" and name
    // "bass", gives "out/03-bass.wav"; an instrument past the end of names gets no name part.
    std::snprintf(number, sizeof number, "/%02u", instrument);
    return o.stemsDir + number + (instrument < names.size() ? "-" + names[instrument] : "") + ".wav";
}

// Everything that would make the outputs wrong is refused before one of
// them is opened: too much sound for a WAV file, an output that is the song.
bool checkOutputs(const RenderOptions& o, const std::string& outputPath, SoundFormat format, uint64_t frames,
                  uint32_t instruments, const std::vector<std::string>& names, const PathStatus& song,
                  std::string& error) {
    uint64_t dataBytes = limitedDataBytes(format, frames);
    // Stems are 16-bit stereo, four bytes a frame; raw stems, or no stems, contribute 0 to the
    // size check. The error quotes the larger of the two sizes.
    uint64_t stemBytes = o.stemsDir.empty() || o.raw ? 0 : frames * 4;
    if (dataBytes > WAV_MAX_DATA_BYTES || stemBytes > WAV_MAX_DATA_BYTES) {
        error = outputPath + ": " + std::to_string(dataBytes > stemBytes ? dataBytes : stemBytes) +
                " bytes of sound are more than a WAV file can hold (4 GiB); use --raw or a shorter length";
        return false;
    }
    // The embedded piece has no file that an output could overwrite, so the path checks are
    // skipped.
    if (o.songPath.empty()) return true;
    if (!outputIsNotInput(outputPath, song, o.songPath, error)) return false;
    if (o.stemsDir.empty()) return true;
    for (uint32_t i = 0; i < instruments; ++i) {
        if (!outputIsNotInput(stemPath(o, i, names), song, o.songPath, error)) return false;
    }
    return true;
}

// Returns 1 so that callers can return it directly as the exit status.
int fail(const std::string& message) {
    std::fprintf(stderr, "quillmoor-render: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
#if QUILLMOOR_LV2_PRESETS
    // The LV2 preset reader is installed before any song or source is read.
    setPresetReader(readLv2Preset);
#endif
    RenderOptions o;
    std::string error;
    // Bad usage exits with status 2, printing the usage after the message.
    if (!parseRenderOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "quillmoor-render: %s\n%s\n", error.c_str(), RENDER_USAGE);
        return 2;
    }
    if (o.help) {
        std::printf("%s\n\n%s", RENDER_USAGE, HELP_TEXT);
        return 0;
    }
    if (o.version) {
        std::printf("quillmoor-render %s\n", QUILLMOOR_VERSION);
        return 0;
    }

    std::vector<uint8_t> image;
    PathStatus song = {};
    PieceLayout layout;
    if (o.songPath.empty()) {
        image.assign(SONG_IMAGE, SONG_IMAGE + SONG_IMAGE_BYTES);
    } else {
        std::string warnings;
        // Warnings are printed whether or not reading succeeds, and before any error.
        bool ok = readSongInput(o.songPath, image, song, error, warnings, &layout);
        std::fputs(warnings.c_str(), stderr);
        if (!ok) return fail(error);
    }
    // --save-image writes the image as read or compiled, and exits before the song is described or
    // rendered. When a song path is given, the file must not be the song itself.
    if (!o.saveImagePath.empty()) {
        if (!o.songPath.empty() && !outputIsNotInput(o.saveImagePath, song, o.songPath, error)) return fail(error);
        if (!writeWholeFile(o.saveImagePath, image.data(), image.size(), error)) return fail(error);
        return 0;
    }
    SongShape shape = describeSong(image);
    if (o.info) {
        printInfo(shape, o.songPath.empty() ? "(embedded)" : o.songPath);
        return 0;
    }

    uint64_t blocks;
    if (!renderLength(o, shape, blocks, error)) return fail(error);
    std::string outputPath = o.outputPath.empty() ? defaultOutput(o) : o.outputPath;
    uint64_t frames = blocks * BLOCK_FRAMES;
    SoundFormat format = {};
    // --bench and --play write nothing.
    if (!o.play && !chooseSoundFormat(outputPath, o.raw, o.floatSamples, format, error)) return fail(error);
    if (!o.bench && !o.play && !checkOutputs(o, outputPath, format, frames, shape.instruments, layout.instrumentNames, song,
                                             error))
        return fail(error);

    // The tick is pinned before the synth is set up or loads the song, so every clock read after
    // this returns the given value.
    if (o.haveTick) pinTickCount(o.tick);
    // Each event list is sized for NoteEvent entries before init and loadSong.
    for (EventList& list : synth.eventLists) list.init(sizeof(NoteEvent));
    synth.init();
    // Uses the player's master volume, so levels match what the player produces.
    synth.masterVolume = PLAYER_MASTER_VOLUME;
    synth.loadSong(image.data(), uint32_t(image.size()));
    uint32_t cores = std::thread::hardware_concurrency();
    // Playing keeps to one render thread, as the player does, unless told.
    synth.setRenderThreads(o.threads ? uint32_t(o.threads) : (o.play ? 1 : (cores ? cores : 1)));
    if (o.play) {
        // Without --from, PlayStart's defaults start at bar 0.
        PlayStart start = o.haveStart ? o.start : PlayStart();
        // With a loop, its first bar is written into the start's bar field.
        if (o.live.haveLoop) start.bar = o.live.loopFirst;
        // The live loop is prepared only when some live option is given, and playSong receives it
        // only then; otherwise it gets null.
        if (o.live.any() && !liveLoop.prepare(synth, o.songPath, image, shape, layout, o.live, error)) return fail(error);
        // playSong's status becomes the exit status; nothing below runs when playing.
        return playSong(synth, shape, blocks, start, BarMap{layout.bars}, o.live.any() ? &liveLoop : nullptr);
    }

    SoundFile output = {};
    std::vector<WavFile> stemFiles;
    auto meter = std::make_unique<RenderMeter>();
    // Drops every output opened so far; the failure paths between opening and committing call it.
    auto discardAll = [&]() {
        output.discard();
        for (WavFile& stem : stemFiles) stem.discard();
    };
    if (!o.bench) {
        if (!output.open(outputPath, format, frames, error)) return fail(error);
        if (!o.stemsDir.empty()) {
            // errno from the failed directory creation supplies the reason.
            if (!makeDirectory(o.stemsDir)) {
                discardAll();
                return fail(o.stemsDir + ": " + std::strerror(errno));
            }
            // One stem per instrument the synth loaded, each with the same frame count as the mix.
            stemFiles.resize(synth.instrumentCount);
            for (uint32_t i = 0; i < synth.instrumentCount; ++i) {
                if (!stemFiles[i].open(stemPath(o, i, layout.instrumentNames), o.raw, frames * 4, error)) {
                    discardAll();
                    return fail(error);
                }
            }
        }
        // --quiet measures no loudness; clipped samples are still counted for the warning.
        if (!meter->start(synth.instrumentCount, !o.quiet, format == SOUND_WAV_FLOAT, synth.pcmScale(),
                          &stemFiles)) {
            discardAll();
            return fail("the loudness meter cannot start (out of memory)");
        }
        // Each instrument's share reaches the meter through this tap and context; the meter was
        // handed the stem files at start.
        synth.instrumentTap = meterInstrumentTap;
        synth.instrumentTapContext = meter.get();
    }

    // Each block as the synth hands it over: written, timed since the one
    // before (with several threads the instruments run ahead of the mix).
    using Clock = std::chrono::steady_clock;
    // renderBlocks takes a plain function and a context pointer, so the per-run state lives in
    // this struct and take is static.
    struct Writer {
        const RenderOptions* options;
        SoundFile* output;
        RenderMeter* meter;
        uint64_t blocks;
        uint64_t written;
        bool progress;
        Clock::time_point start, last, lastShown;
        double slowestMicroseconds;
        static bool take(void* context, const int16_t* pcm, StereoBuffer mix) {
            Writer& w = *static_cast<Writer*>(context);
            Clock::time_point now = Clock::now();
            // The gap since the previous call is what slowestMicroseconds keeps, so with several
            // threads it reflects the pace at which mixed blocks arrive.
            double us = std::chrono::duration<double, std::micro>(now - w.last).count();
            if (us > w.slowestMicroseconds) w.slowestMicroseconds = us;
            w.last = now;
            w.written += 1;
            if (!w.options->bench) {
                w.output->writeBlock(pcm, mix, synth.pcmScale());
                if (w.output->failed()) return false;  // a full disk: say so now, not after the whole song
                w.meter->takeMix(pcm, mix);
            }
            // The progress line is redrawn at most every 200 ms.
            if (w.progress && now - w.lastShown > std::chrono::milliseconds(200)) {
                showProgress(w.written, w.blocks, std::chrono::duration<double>(now - w.start).count());
                w.lastShown = now;
            }
            return true;
        }
    };
    // Fields are given in declaration order. Progress shows only when a file is being written and
    // standard error is a terminal.
    Writer writer = {&o, &output, meter.get(), blocks, 0, !o.bench && standardErrorIsTerminal(), {}, {}, {}, 0.0};
    writer.start = writer.last = writer.lastShown = Clock::now();
    const Clock::time_point start = writer.start;
    // The synth starts playing before the first block is rendered.
    synth.play();
    synth.renderBlocks(blocks, Writer::take, &writer);
    // Finishing the meter first lets its summary and tables be read below.
    if (!o.bench) meter->finish();
    const bool progress = writer.progress;
    const double slowestMicroseconds = writer.slowestMicroseconds;
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (progress) {
        // Drawn once more at 100%, because the last redraw may be up to 200 ms old; then the line
        // is ended.
        showProgress(blocks, blocks, wall);
        std::fputc('\n', stderr);
    }
    // These c_str pointers stay valid as long as layout.instrumentNames is unchanged.
    std::vector<const char*> names;
    for (const std::string& name : layout.instrumentNames) names.push_back(name.c_str());
    printNonFiniteWarnings(synth, stderr, names.data(), uint32_t(names.size()));

    // --bench reports its figures and exits without committing anything, so no file is written.
    if (o.bench) {
        double audio = double(blocks) * BLOCK_FRAMES / SAMPLE_RATE;
        std::printf("blocks:          %llu (%.2f s of sound)\n", (unsigned long long)blocks, audio);
        std::printf("wall time:       %.3f s\n", wall);
        std::printf("real-time factor: %.1f\n", wall > 0 ? audio / wall : 0.0);
        std::printf("slowest block:   %.0f us (a block lasts %.0f us)\n", slowestMicroseconds,
                    1e6 * BLOCK_FRAMES / SAMPLE_RATE);
        return 0;
    }
    // Stems are committed before the mix. A failed stem discards every output, including the mix
    // that is not yet committed.
    for (WavFile& stem : stemFiles) {
        if (!stem.commit(error)) {
            discardAll();
            return fail(error);
        }
    }
    if (!output.commit(error)) return fail(error);
    const LoudnessSummary& summary = meter->mix;
    // --quiet drops the summary line and the stem table, but not the clipping warning below.
    if (!o.quiet) {
        std::fprintf(stderr, "wrote %s: %s\n", outputPath == "-" ? "standard output" : outputPath.c_str(),
                     summary.describe().c_str());
        if (!stemFiles.empty()) {
            std::vector<std::string> names;
            for (uint32_t i = 0; i < stemFiles.size(); ++i) {
                // Stem names are shown relative to their directory: with stems dir "out", the
                // substr turns "out/03-bass.wav" into "03-bass.wav".
                names.push_back(stemPath(o, i, layout.instrumentNames).substr(o.stemsDir.size() + 1));
            }
            std::fprintf(stderr, "wrote %zu stems in %s:\n%s", names.size(), o.stemsDir.c_str(),
                         meter->stemTable(names).c_str());
        }
    }
    // The clipped count comes from the mix summary and is kept even with --quiet.
    if (summary.clipped > 0) {
        const uint32_t loudest = meter->loudestWhereClipped();
        const std::vector<std::string>& names = layout.instrumentNames;
        // An instrument number past the end of the names is printed without a name.
        std::fprintf(stderr, "warning: %llu samples clipped (%.4f %%); the loudest instrument where they clip is %u%s\n",
                     (unsigned long long)summary.clipped, 100.0 * summary.clippedShare(), loudest,
                     loudest < names.size() ? (" (" + names[loudest] + ")").c_str() : "");
    }
    // The meter is closed last, after every use of its summary and tables.
    meter->close();
    return 0;
}
