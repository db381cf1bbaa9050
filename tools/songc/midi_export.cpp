// Each instrument gets a channel of its own (instrument k on channel k mod
// 16), so a sequencer shows the parts apart.
#include "midi_export.h"

#include <cmath>

namespace {

const double MICROSECONDS_PER_MINUTE = 60e6;
// Three bytes of microseconds per quarter note: no tempo below 3.58 bpm.
const uint32_t SLOWEST_TEMPO = 0xFFFFFF;
const uint8_t HIGHEST_MIDI_VALUE = 127;
const uint32_t CHANNELS = 16;

}  // namespace

// A time signature wherever the meter changes; none for bars no meter fits.
static void addTimeSignatures(const std::vector<BarRun>& runs, MidiTrack& track, const std::string& where,
                              std::string& warnings) {
    // Starts at 0 beats, so the first run whose meter fits is written at its own start row; after
    // that a change is written only when the beats or the unit differ from the last one written.
    BarMeter last = {0, 0};
    for (const BarRun& run : runs) {
        BarMeter meter;
        if (!barMeter(run, meter)) {
            warnings += where + ": warning: bars of " + std::to_string(run.rowsPerBar) + " rows at " +
                        std::to_string(run.rowsPerBeat) +
                        " rows a beat fit no time signature; the MIDI file keeps the one before\n";
            continue;
        }
        if (meter.beats == last.beats && meter.unitPower == last.unitPower) continue;
        // Rows become ticks at 24 a row in 64 bits: row 1000 is tick 24000, and rows past about
        // 179 million would overflow a 32-bit product.
        MidiEvent change = {uint64_t(run.startRow) * MIDI_EXPORT_TICKS_PER_ROW, MIDI_TIME_SIGNATURE, 0, 0, 0, 0};
        change.beatsPerBar = uint8_t(meter.beats);
        change.beatUnitPower = uint8_t(meter.unitPower);
        track.events.push_back(change);
        last = meter;
    }
}

MidiFile songToMidi(const SongImageFile& song, const std::vector<std::string>& names, const std::string& title,
                    const std::string& where, std::string& warnings, const std::vector<BarRun>& bars) {
    // An image's bars: 16 rows of four beats.
    const std::vector<BarRun> runs = bars.empty() ? std::vector<BarRun>{{0, ROWS_PER_BAR, ROWS_PER_BEAT}} : bars;
    // The first run's beat sets the file's quarter note: 4 rows a beat gives 96 ticks a quarter, 3
    // rows gives 72. Later runs with another beat keep this division, since a row is 24 ticks
    // throughout.
    const uint32_t rowsPerBeat = runs.front().rowsPerBeat;
    MidiFile file;
    file.format = 1;
    file.ticksPerQuarter = uint16_t(rowsPerBeat * MIDI_EXPORT_TICKS_PER_ROW);

    MidiTrack tempoTrack;
    tempoTrack.name = title;
    // The image's tempo counts sixteenth rows (four a quarter); the file's
    // quarter note is a beat of rowsPerBeat rows.
    const double beatsPerMinute = double(song.tempo) * ROWS_PER_BEAT / rowsPerBeat;
    // Example: tempo 120 at 4 rows a beat is 120 bpm, or 500000 microseconds a quarter; at 3 rows
    // a beat it is 160 bpm, or 375000. A tempo of 0 is pushed past the limit, so it is clamped and
    // warned about like any tempo that is too slow.
    double exact = song.tempo > 0 ? MICROSECONDS_PER_MINUTE / beatsPerMinute : double(SLOWEST_TEMPO) + 1;
    uint32_t tempo = exact > SLOWEST_TEMPO ? SLOWEST_TEMPO : uint32_t(std::lround(exact));
    if (exact > SLOWEST_TEMPO) {
        warnings += where + ": warning: a MIDI file cannot hold a tempo of " + std::to_string(song.tempo) +
                    " beats per minute; it says 3.58, the slowest it can\n";
    }
    // The tempo is pushed before the time signatures so that it comes first among the tick-0
    // events, since the writer emits events in vector order.
    tempoTrack.events.push_back({0, MIDI_TEMPO, 0, 0, 0, tempo});
    addTimeSignatures(runs, tempoTrack, where, warnings);
    file.tracks.push_back(tempoTrack);

    for (size_t k = 0; k < song.instruments.size(); ++k) {
        MidiTrack track;
        track.name = k < names.size() && !names[k].empty() ? names[k] : "instrument " + std::to_string(k);
        uint32_t leftOut = 0, softened = 0;
        for (const SongImageEvent& e : song.instruments[k].events) {
            // Bad notes are only counted here, so each instrument gives at most one warning of
            // each kind rather than one warning per event.
            if (e.note == 0 || e.note > HIGHEST_MIDI_VALUE) {
                ++leftOut;
                continue;
            }
            uint64_t tick = uint64_t(e.row) * MIDI_EXPORT_TICKS_PER_ROW;
            // Channels wrap every 16 instruments: instrument 17 shares channel 1 with instrument
            // 1.
            uint8_t channel = uint8_t(k % CHANNELS);
            // A velocity of 0 in the image means a release, so it becomes an explicit note-off
            // instead of a note-on of velocity 0.
            if (e.velocity == 0) {
                track.events.push_back({tick, MIDI_NOTE_OFF, channel, e.note, 0, 0});
            } else {
                if (e.velocity > HIGHEST_MIDI_VALUE) ++softened;
                uint8_t velocity = e.velocity > HIGHEST_MIDI_VALUE ? HIGHEST_MIDI_VALUE : e.velocity;
                track.events.push_back({tick, MIDI_NOTE_ON, channel, e.note, velocity, 0});
            }
            // The end of the track is set to the last written event, so the writer's end-of-track
            // meta event comes with a zero delta after it.
            track.endTick = tick;
        }
        std::string instrument = "instrument " + std::to_string(k) + (k < names.size() ? " (" + names[k] + ")" : "");
        if (leftOut > 0) {
            warnings += where + ": warning: " + instrument + ": " + std::to_string(leftOut) +
                        " event(s) of note 0 or above 127 are left out\n";
        }
        if (softened > 0) {
            warnings += where + ": warning: " + instrument + ": " + std::to_string(softened) +
                        " velocit(ies) above 127 are written as 127\n";
        }
        file.tracks.push_back(track);
    }
    return file;
}
