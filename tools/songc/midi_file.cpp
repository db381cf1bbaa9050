// Chunks are "MThd" (format, track count, division) and "MTrk" (events,
// each after a variable-length delta time); chunks of other types are read
// past, as the format asks. Every read is checked against the chunk's end.
#include "midi_file.h"

#include <cstdio>

namespace {

const uint8_t STATUS_NOTE_OFF = 0x80;
const uint8_t STATUS_NOTE_ON = 0x90;
const uint8_t STATUS_PROGRAM = 0xC0;
const uint8_t STATUS_PRESSURE = 0xD0;
const uint8_t STATUS_SYSEX = 0xF0;
const uint8_t STATUS_SYSEX_CONTINUED = 0xF7;
const uint8_t STATUS_META = 0xFF;
const uint8_t META_TRACK_NAME = 0x03;
const uint8_t META_END_OF_TRACK = 0x2F;
const uint8_t META_TEMPO = 0x51;
const uint8_t META_TIME_SIGNATURE = 0x58;
const uint8_t NOTE_OFF_VELOCITY = 64;
const uint8_t META_TEXT = 0x01;
const uint32_t MAX_VARIABLE_BYTES = 4;
// The largest delta time four bytes can hold.
const uint64_t MAX_DELTA = 0x0FFFFFFF;

// Formats a status byte for messages, for example 0x9F; the value always comes from one byte, so 8
// chars hold it.
std::string hex(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(value));
    return text;
}

// Big-endian reads, as every SMF number is stored; chunk tags are compared by reading them as
// big-endian 32-bit words too.
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// Reads one track chunk's events; offsets in messages count from the start
// of the file.
struct TrackReader {
    // The whole file, so that error offsets can count from its start.
    const uint8_t* bytes;
    // The next byte to read; it starts just after the chunk header and never passes end.
    uint64_t at;
    // One past the chunk's last byte; every read is checked against it.
    uint64_t end;
    uint32_t trackIndex;
    // The caller's string, filled by fail with the track index and offset.
    std::string& error;

    bool fail(uint64_t offset, const std::string& what) {
        error = "track " + std::to_string(trackIndex) + ", byte " + std::to_string(offset) + ": " + what;
        return false;
    }

    // Up to 4 groups of 7 bits, high group first, with a set top bit meaning more follow; 0x81
    // 0x00 reads as 128. Four groups cap the value at 28 bits, so it fits in 32.
    bool variable(uint32_t& value) {
        uint64_t start = at;
        value = 0;
        for (uint32_t n = 0; n < MAX_VARIABLE_BYTES; ++n) {
            if (at >= end) return fail(start, "the track ends inside a length or delta time");
            uint8_t b = bytes[at++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return fail(start, "a length or delta time runs past 4 bytes");
    }

    // A data byte must have its top bit clear; a status byte here means the event is cut short,
    // and at is left on it.
    bool data(uint8_t& value, uint64_t eventStart) {
        if (at >= end) return fail(eventStart, "the track ends inside an event");
        value = bytes[at];
        if (value & 0x80) return fail(at, "expected a data byte, found status " + hex(value));
        ++at;
        return true;
    }

    bool read(MidiTrack& track) {
        uint64_t tick = 0;
        // 0 means no running status; only channel messages set it.
        uint8_t running = 0;
        while (at < end) {
            uint32_t delta;
            if (!variable(delta)) return false;
            tick += delta;
            uint64_t eventStart = at;
            if (at >= end) return fail(eventStart, "the track ends after a delta time, before its event");
            uint8_t status = bytes[at];
            // A status byte is consumed; a data byte in this place reuses the last channel status
            // and is left for data() to read.
            if (status & 0x80) {
                ++at;
            } else if (running) {
                status = running;
            } else {
                return fail(eventStart, "running status (data byte " + hex(status) + ") with no status before it");
            }
            // Bytes 0x80 to 0xEF are channel messages: the type is the high nibble and the channel
            // the low one.
            if (status < STATUS_SYSEX) {
                running = status;
                uint8_t first = 0, second = 0;
                if (!data(first, eventStart)) return false;
                // Program change and channel pressure carry one data byte; every other channel
                // message carries two, and all but notes are read and dropped.
                bool oneByte = (status & 0xF0) == STATUS_PROGRAM || (status & 0xF0) == STATUS_PRESSURE;
                if (!oneByte && !data(second, eventStart)) return false;
                uint8_t type = status & 0xF0;
                uint8_t channel = status & 0x0F;
                // A note-on of velocity 0 is stored as a note-off, so a stored MIDI_NOTE_ON always
                // has velocity 1 or more.
                if (type == STATUS_NOTE_ON && second > 0) {
                    track.events.push_back({tick, MIDI_NOTE_ON, channel, first, second, 0});
                } else if (type == STATUS_NOTE_ON || type == STATUS_NOTE_OFF) {
                    track.events.push_back({tick, MIDI_NOTE_OFF, channel, first, 0, 0});
                }
            } else if (status == STATUS_SYSEX || status == STATUS_SYSEX_CONTINUED) {
                // Sysex clears running status, so a data byte straight after it is rejected as
                // running status with nothing before it.
                running = 0;
                uint32_t length;
                if (!variable(length)) return false;
                // end - at cannot underflow, because variable never moves at past end.
                if (length > end - at) return fail(eventStart, "a system-exclusive event runs past the end of the track");
                at += length;
            } else if (status == STATUS_META) {
                running = 0;
                if (at >= end) return fail(eventStart, "the track ends inside a meta event");
                uint8_t type = bytes[at++];
                uint32_t length;
                if (!variable(length)) return false;
                if (length > end - at) return fail(eventStart, "a meta event runs past the end of the track");
                const uint8_t* payload = bytes + at;
                at += length;
                // End-of-track returns at once, so any bytes left in the chunk after it are never
                // read.
                if (type == META_END_OF_TRACK) {
                    track.endTick = tick;
                    return true;
                }
                if (type == META_TEMPO) {
                    if (length != 3) return fail(eventStart, "a tempo event has " + std::to_string(length) + " bytes, 3 are needed");
                    uint32_t tempo = uint32_t(payload[0]) << 16 | uint32_t(payload[1]) << 8 | payload[2];
                    if (tempo == 0) return fail(eventStart, "a tempo of 0 microseconds per quarter note");
                    track.events.push_back({tick, MIDI_TEMPO, 0, 0, 0, tempo});
                } else if (type == META_TIME_SIGNATURE && length >= 2 && track.beatsPerBar == 0 && payload[0] > 0 &&
                           payload[1] <= 6) {
                    track.beatsPerBar = payload[0];
                    track.beatUnitPower = payload[1];
                } else if (type == META_TRACK_NAME && track.name.empty()) {
                    track.name.assign(reinterpret_cast<const char*>(payload), length);
                }
            } else {
                // This covers 0xF1 to 0xFE, the system common and real-time bytes.
                return fail(eventStart, "status " + hex(status) + " does not belong in a MIDI file");
            }
        }
        // Without an end-of-track event, the track ends at its last event's tick.
        track.endTick = tick;
        return true;
    }
};

// Groups of 7 bits are gathered low first and sent high first, each but the last with its top bit
// set: 200 becomes 0x81 0x48. Ten groups cover all 64 bits.
void putVariable(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value && n < 10);
    while (n > 1) out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}

// A delta time beyond four bytes is carried by empty text events, each as
// far on as four bytes reach; they end running status.
void putDelta(std::vector<uint8_t>& out, uint64_t delta, uint8_t& running) {
    // Example: a delta of MAX_DELTA + 5 becomes one empty text event after MAX_DELTA ticks, then
    // the event's own delta of 5. Each text event resets running because the reader clears running
    // status at meta events.
    while (delta > MAX_DELTA) {
        putVariable(out, MAX_DELTA);
        out.push_back(STATUS_META);
        out.push_back(META_TEXT);
        out.push_back(0);
        delta -= MAX_DELTA;
        running = 0;
    }
    putVariable(out, delta);
}

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool MidiFile::parse(const uint8_t* bytes, uint64_t size, std::string& error) {
    *this = MidiFile();
    if (size < 8 || be32(bytes) != be32(reinterpret_cast<const uint8_t*>("MThd"))) {
        error = "not a Standard MIDI File (it does not start with \"MThd\")";
        return false;
    }
    uint32_t headerLength = be32(bytes + 4);
    // The length check against size - 8 also keeps the reads of format, track count and division
    // at bytes 8 to 13 inside the file.
    if (headerLength < 6 || headerLength > size - 8) {
        error = "the header chunk claims " + std::to_string(headerLength) + " bytes; 6 are needed and the file has " +
                std::to_string(size - 8) + " after its start";
        return false;
    }
    uint32_t fileFormat = be16(bytes + 8);
    uint32_t trackCount = be16(bytes + 10);
    uint32_t division = be16(bytes + 12);
    if (fileFormat > 1) {
        error = "format " + std::to_string(fileFormat) + " cannot be read; formats 0 and 1 can";
        return false;
    }
    if (fileFormat == 0 && trackCount != 1) {
        error = "format 0 has one track, the header says " + std::to_string(trackCount);
        return false;
    }
    // A set top bit in the division means SMPTE timing, which has no ticks per quarter note to
    // turn into rows.
    if (division & 0x8000) {
        error = "its time is counted in SMPTE frames, not in ticks per quarter note, so it has no beats to place";
        return false;
    }
    if (division == 0) {
        error = "the header gives 0 ticks per quarter note";
        return false;
    }
    std::vector<MidiTrack> read;
    uint64_t at = 8 + uint64_t(headerLength);
    // Only MTrk chunks count toward the promised tracks; other chunks are skipped, and the loop
    // goes on until enough tracks are found or the file runs out.
    while (read.size() < trackCount) {
        if (size - at < 8) {
            error = "the header promises " + std::to_string(trackCount) + " tracks, the file ends after " +
                    std::to_string(read.size());
            return false;
        }
        uint32_t length = be32(bytes + at + 4);
        bool isTrack = be32(bytes + at) == be32(reinterpret_cast<const uint8_t*>("MTrk"));
        // Because the length is at most size - at - 8, at never passes size, so size - at above
        // cannot underflow.
        if (length > size - at - 8) {
            error = "truncated: the chunk at byte " + std::to_string(at) + " claims " + std::to_string(length) +
                    " bytes, the file has " + std::to_string(size - at - 8) + " after its header";
            return false;
        }
        if (isTrack) {
            MidiTrack track;
            // Track numbers in messages count only track chunks, not the skipped chunks of other
            // types.
            TrackReader reader{bytes, at + 8, at + 8 + length, uint32_t(read.size()), error};
            if (!reader.read(track)) return false;
            read.push_back(track);
        }
        at += 8 + uint64_t(length);
    }
    format = uint16_t(fileFormat);
    ticksPerQuarter = uint16_t(division);
    tracks = read;
    return true;
}

std::vector<uint8_t> MidiFile::write() const {
    std::vector<uint8_t> out;
    putTag(out, "MThd");
    // The header length is always 6, and the track count is cut to 16 bits.
    put32(out, 6);
    put16(out, format);
    put16(out, uint32_t(tracks.size()));
    put16(out, ticksPerQuarter);
    for (const MidiTrack& track : tracks) {
        std::vector<uint8_t> body;
        // The name goes first, at tick 0, before any event.
        if (!track.name.empty()) {
            putVariable(body, 0);
            body.push_back(STATUS_META);
            body.push_back(META_TRACK_NAME);
            putVariable(body, track.name.size());
            body.insert(body.end(), track.name.begin(), track.name.end());
        }
        uint64_t tick = 0;
        uint8_t running = 0;
        for (const MidiEvent& e : track.events) {
            // Deltas come from consecutive event ticks, so the events have to be in tick order.
            putDelta(body, e.tick - tick, running);
            tick = e.tick;
            if (e.kind == MIDI_TEMPO) {
                body.push_back(STATUS_META);
                body.push_back(META_TEMPO);
                body.push_back(3);
                body.push_back(uint8_t(e.tempo >> 16));
                body.push_back(uint8_t(e.tempo >> 8));
                body.push_back(uint8_t(e.tempo));
                // A meta event breaks running status in the reader, so the next channel event has
                // to write its status again.
                running = 0;
                continue;
            }
            if (e.kind == MIDI_TIME_SIGNATURE) {
                // A metronome click every quarter note (24 MIDI clocks), 8 32nds a quarter.
                const uint8_t timeSignature[] = {STATUS_META, META_TIME_SIGNATURE, 4, e.beatsPerBar, e.beatUnitPower,
                                                 24, 8};
                body.insert(body.end(), timeSignature, timeSignature + sizeof timeSignature);
                running = 0;
                continue;
            }
            uint8_t status = uint8_t((e.kind == MIDI_NOTE_ON ? STATUS_NOTE_ON : STATUS_NOTE_OFF) | (e.channel & 0x0F));
            // The status is left out when it repeats the last one, so a run of note-ons on one
            // channel writes only note and velocity.
            if (status != running) body.push_back(status);
            running = status;
            body.push_back(e.note & 0x7F);
            // A note-off is written with velocity 64, whatever the event holds.
            body.push_back(e.kind == MIDI_NOTE_ON ? (e.velocity & 0x7F) : NOTE_OFF_VELOCITY);
        }
        // An endTick at or before the last event gives a zero delta, so the end-of-track event
        // never goes back in time.
        putDelta(body, track.endTick > tick ? track.endTick - tick : 0, running);
        body.push_back(STATUS_META);
        body.push_back(META_END_OF_TRACK);
        body.push_back(0);
        putTag(out, "MTrk");
        put32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

uint64_t MidiFile::ticksPerBar() const {
    for (const MidiTrack& track : tracks) {
        if (track.beatsPerBar > 0) {
            // A bar is beats × 4 quarters ÷ 2^unit: at 96 ticks a quarter, 6/8 gives 96·4·6 >> 3 =
            // 288 ticks and 3/4 also gives 288. A result of 0 becomes 1, so callers can divide by
            // it.
            uint64_t ticks = uint64_t(ticksPerQuarter) * 4 * track.beatsPerBar >> track.beatUnitPower;
            return ticks > 0 ? ticks : 1;
        }
    }
    return uint64_t(ticksPerQuarter) * 4;
}
