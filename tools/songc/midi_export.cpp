// Each instrument gets a channel of its own (instrument k on channel k mod
// 16), so a sequencer shows the parts apart.
#include "midi_export.h"

#include <cmath>

namespace {

const uint64_t TICKS_PER_ROW = MIDI_EXPORT_TICKS_PER_QUARTER / 4;
const double MICROSECONDS_PER_MINUTE = 60e6;
// Three bytes of microseconds per quarter note: no tempo below 3.58 bpm.
const uint32_t SLOWEST_TEMPO = 0xFFFFFF;
const uint8_t HIGHEST_MIDI_VALUE = 127;
const uint32_t CHANNELS = 16;

}  // namespace

MidiFile songToMidi(const SongImageFile& song, const std::vector<std::string>& names, const std::string& title,
                    const std::string& where, std::string& warnings) {
    MidiFile file;
    file.format = 1;
    file.ticksPerQuarter = MIDI_EXPORT_TICKS_PER_QUARTER;

    MidiTrack tempoTrack;
    tempoTrack.name = title;
    double exact = song.tempo > 0 ? MICROSECONDS_PER_MINUTE / song.tempo : double(SLOWEST_TEMPO) + 1;
    uint32_t tempo = exact > SLOWEST_TEMPO ? SLOWEST_TEMPO : uint32_t(std::lround(exact));
    if (exact > SLOWEST_TEMPO) {
        warnings += where + ": warning: a MIDI file cannot hold a tempo of " + std::to_string(song.tempo) +
                    " beats per minute; it says 3.58, the slowest it can\n";
    }
    tempoTrack.events.push_back({0, MIDI_TEMPO, 0, 0, 0, tempo});
    file.tracks.push_back(tempoTrack);

    for (size_t k = 0; k < song.instruments.size(); ++k) {
        MidiTrack track;
        track.name = k < names.size() ? names[k] : "";
        uint32_t leftOut = 0, softened = 0;
        for (const SongImageEvent& e : song.instruments[k].events) {
            if (e.note == 0 || e.note > HIGHEST_MIDI_VALUE) {
                ++leftOut;
                continue;
            }
            uint64_t tick = uint64_t(e.row) * TICKS_PER_ROW;
            uint8_t channel = uint8_t(k % CHANNELS);
            if (e.velocity == 0) {
                track.events.push_back({tick, MIDI_NOTE_OFF, channel, e.note, 0, 0});
            } else {
                if (e.velocity > HIGHEST_MIDI_VALUE) ++softened;
                uint8_t velocity = e.velocity > HIGHEST_MIDI_VALUE ? HIGHEST_MIDI_VALUE : e.velocity;
                track.events.push_back({tick, MIDI_NOTE_ON, channel, e.note, velocity, 0});
            }
            track.endTick = tick;
        }
        std::string instrument = "instrument " + std::to_string(k) + " (" + track.name + ")";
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
