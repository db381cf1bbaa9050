// A VOLUME byte sets a gain (gainFromParam); every instrument's gain is
// multiplied by one factor and each takes its nearest byte, so the mix's
// balance stays as written up to a byte's step. Loudness follows the gains
// closely but not exactly (distortion, the reverb, clipping), so each
// setting is rendered and measured, and the next one corrects by the miss.
#include "loudness_setting.h"

#include <cmath>
#include <cstdio>
#include <memory>

#if defined(QUILLMOOR_HAVE_EBUR128)
#include <ebur128.h>
#endif

#include "param_units.h"
#include "platform/tick.h"
#include "song/note_event.h"
#include "song/song_image.h"
#include "song/song_image_file.h"
#include "synth/param_id.h"
#include "synth/param_reference.h"
#include "synth/synth.h"
#include "image_writer.h"
#include "source_text.h"

namespace {

// What quillmoor-render and the player give the mix; the render's default
// length is the last event and this tail.
const float RENDER_MASTER_VOLUME = 0.4f;
const double RENDER_TAIL_SECONDS = 10.0;
const uint32_t MEASURED_TICKS[] = {1, 1000};
const int MOST_SETTINGS = 6;
// Near enough not to render again; and the margin kept under the ceiling
// when the peak limits the level (true peaks move a little with the bytes).
const double CLOSE_ENOUGH_LU = 0.1;
const double CEILING_MARGIN_DB = 0.1;
// The miss a report explains.
const double MOST_MISS_LU = 0.5;

struct Setting {
    double offset;  // dB added to every instrument's gain
    std::vector<uint8_t> bytes;
    LoudnessFigures figures[2];
    double lufs() const { return 0.5 * (figures[0].lufs + figures[1].lufs); }
    double peak() const { return std::fmax(figures[0].truePeak, figures[1].truePeak); }
};

uint64_t renderBlocksOf(const SongImageFile& song) {
    const float rowDuration = songRowDuration(song.tempo);
    double seconds = double(float(song.lastRow()) * rowDuration) + RENDER_TAIL_SECONDS;
    if (!std::isfinite(seconds)) seconds = RENDER_TAIL_SECONDS;  // tempo 0
    return uint64_t(std::ceil(seconds * SAMPLE_RATE / BLOCK_FRAMES));
}

double volumeDecibels(uint8_t byte) {
    double gain;
    paramQuantity(VOLUME, byte, gain);
    return 20.0 * std::log10(gain);
}

std::string decibelText(double value, const char* unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

// The bytes nearest each instrument's gain moved by offset dB; 0 stays 0.
std::vector<uint8_t> movedBytes(const std::vector<uint8_t>& written, double offset) {
    std::vector<uint8_t> bytes(written);
    for (uint8_t& byte : bytes) {
        double gain;
        if (byte == 0 || !paramQuantity(VOLUME, byte, gain)) continue;
        nearestByte(VOLUME, gain * std::pow(10.0, offset / 20.0), byte);
    }
    return bytes;
}

bool measureSetting(PieceSource& source, const PieceEvents& events, Setting& setting,
                    std::vector<uint8_t>& image, std::string& error) {
    for (size_t i = 0; i < source.instruments.size(); ++i)
        source.instruments[i].params[VOLUME] = setting.bytes[i];
    if (!buildSongImage(source, events, image, error)) return false;
    for (int t = 0; t < 2; ++t) {
        if (!measureLoudness(image, MEASURED_TICKS[t], setting.figures[t], error)) return false;
    }
    return true;
}

// "a VOLUME byte is a step of 0.3 to 0.6 dB here"
std::string stepsText(const std::vector<uint8_t>& bytes) {
    double smallest = INFINITY, largest = 0.0;
    for (uint8_t byte : bytes) {
        if (byte == 0) continue;
        for (int other : {byte - 1, byte + 1}) {
            if (other <= 0 || other > 255) continue;
            double step = std::fabs(volumeDecibels(uint8_t(other)) - volumeDecibels(byte));
            smallest = std::fmin(smallest, step);
            largest = std::fmax(largest, step);
        }
    }
    if (!(largest > 0.0)) return "";
    std::string steps = decibelText(largest, "dB");
    if (decibelText(smallest, "") != decibelText(largest, ""))
        steps = decibelText(smallest, "") + "to " + steps;
    return "; at these bytes a VOLUME byte is a step of " + steps +
           ", so a setting lands within about half a step of the aim";
}

// Why a setting stays off the aim, when it misses by more than the aim's
// tolerance: the ceiling, or VOLUME at the end of its bytes.
std::string shortfallText(const Setting& setting, const LoudnessAim& aim) {
    const double miss = aim.lufs - setting.lufs();
    if (std::fabs(miss) <= MOST_MISS_LU) return "";
    std::string text =
        "; " + decibelText(std::fabs(miss), "LU") + (miss > 0.0 ? " under" : " over") + " the aim";
    if (miss > 0.0 && setting.peak() > aim.peak - 1.0) return text + ": the ceiling holds it lower";
    for (uint8_t byte : setting.bytes) {
        if (byte == 255 || byte == 1)
            return text + ": VOLUME cannot move further (byte " + std::to_string(byte) + ")";
    }
    return text;
}

}  // namespace

bool measureLoudness(const std::vector<uint8_t>& image, uint32_t tick, LoudnessFigures& figures,
                     std::string& error) {
#if defined(QUILLMOOR_HAVE_EBUR128)
    SongImageFile song;
    if (!song.parse(image.data(), image.size(), error)) return false;
    std::unique_ptr<Synth> synth(new Synth());
    ebur128_state* meter = ebur128_init(2, SAMPLE_RATE, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!meter) {
        error = "out of memory for the loudness meter";
        return false;
    }
    pinTickCount(tick);
    for (EventList& list : synth->eventLists) list.init(sizeof(NoteEvent));
    synth->init();
    synth->masterVolume = RENDER_MASTER_VOLUME;
    synth->loadSong(image.data(), uint32_t(image.size()));
    synth->setRenderThreads(1);
    synth->play();
    auto take = [](void* context, const int16_t* pcm, StereoBuffer) {
        ebur128_add_frames_short(static_cast<ebur128_state*>(context), pcm, BLOCK_FRAMES);
        return true;
    };
    synth->renderBlocks(renderBlocksOf(song), take, meter);
    synth->stop();
    synth->clearInstruments();
    for (EventList& list : synth->eventLists) list.release();
    unpinTickCount();
    if (ebur128_loudness_global(meter, &figures.lufs) != EBUR128_SUCCESS) figures.lufs = -INFINITY;
    double peak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double channelPeak;
        if (ebur128_true_peak(meter, channel, &channelPeak) == EBUR128_SUCCESS)
            peak = std::fmax(peak, channelPeak);
    }
    figures.truePeak = peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
    ebur128_destroy(&meter);
    return true;
#else
    (void)image;
    (void)tick;
    (void)figures;
    error =
        "loudness is measured with libebur128, which this build of quillmoor-songc lacks (libebur128-dev)";
    return false;
#endif
}

bool reachLoudness(PieceSource& source, const PieceEvents& events, std::vector<uint8_t>& image,
                   std::string& report, std::string& error) {
    const LoudnessAim& aim = source.loudness;
    const std::string where = sourcePlace(source.fileName, aim.line);
    std::vector<uint8_t> written;
    for (const PieceInstrument& instrument : source.instruments) written.push_back(instrument.params[VOLUME]);
    std::vector<Setting> settings;
    double offset = 0.0;
    for (int n = 0; n < MOST_SETTINGS; ++n) {
        Setting setting{offset, movedBytes(written, offset), {}};
        if (!settings.empty() && setting.bytes == settings.back().bytes) break;  // a byte's step is finer
        if (!measureSetting(source, events, setting, image, error)) {
            error = where + error;
            return false;
        }
        settings.push_back(setting);
        if (!std::isfinite(setting.lufs())) {
            error = where + "loudness: the song renders as silence, so no VOLUME reaches " +
                    decibelText(aim.lufs, "LUFS");
            return false;
        }
        double miss = aim.lufs - setting.lufs();
        if (std::fabs(miss) <= CLOSE_ENOUGH_LU && setting.peak() <= aim.peak) break;
        // The ceiling comes first: the level rises only as far as it allows.
        double room = aim.peak - CEILING_MARGIN_DB - setting.peak();
        offset += std::fmin(miss, room);
    }
    const Setting* best = nullptr;
    for (const Setting& s : settings) {
        if (s.peak() > aim.peak) continue;
        if (!best || std::fabs(s.lufs() - aim.lufs) < std::fabs(best->lufs() - aim.lufs)) best = &s;
    }
    if (!best) {
        error = where + "loudness: no setting keeps the true peak at or under " +
                decibelText(aim.peak, "dBTP") + " (the quietest measured peaks at " +
                decibelText(settings.back().peak(), "dBTP") + ")";
        return false;
    }
    const Setting chosen = *best;
    for (size_t i = 0; i < source.instruments.size(); ++i)
        source.instruments[i].params[VOLUME] = chosen.bytes[i];
    if (!buildSongImage(source, events, image, error)) return false;
    report = where + "loudness: VOLUME moved by " + decibelText(chosen.offset, "dB") +
             " on every instrument: " + decibelText(chosen.figures[0].lufs, "LUFS") + " at tick 1 and " +
             decibelText(chosen.figures[1].lufs, "LUFS") + " at tick 1000 (aim " +
             decibelText(aim.lufs, "LUFS") + "), true peak " + decibelText(chosen.peak(), "dBTP") +
             " (ceiling " + decibelText(aim.peak, "dBTP") + ")";
    report += shortfallText(chosen, aim);
    report += stepsText(chosen.bytes) + "\n";
    return true;
}
