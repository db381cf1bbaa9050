// The MIDI reader against hand-assembled files (format 0 and 1, running
// status, note-on velocity 0, events it reads past, and malformed files),
// and the writer read back by the reader. Files from an independent writer
// are checked end to end (tests/e2e/songc_midi_test.py).
#include <gtest/gtest.h>

#include "midi_file.h"
#include "midi_import.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Builds the 14-byte MThd chunk: a header length of 6, then the format, track count and division,
// each as two big-endian bytes.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division) {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
            uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// Prefixes an MTrk chunk header. Only the low two bytes of the four-byte big-endian length are
// filled, so a body must stay under 65,536 bytes.
Bytes track(const Bytes& body) {
    Bytes out = {'M', 'T', 'r', 'k', 0, 0, uint8_t(body.size() >> 8), uint8_t(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Concatenates chunks in order, which lets a test put unknown chunks between tracks or leave
// tracks out.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A zero delta followed by the end-of-track meta event, which carries no data.
const Bytes END_OF_TRACK = {0, 0xFF, 0x2F, 0};

}  // namespace

TEST(MidiFile, ReadsFormatZeroWithRunningStatusAndVelocityZeroOffs) {
    // A name, a tempo of 400,000 us, a controller, then C4 and E4 with
    // running status, released by note-ons of velocity 0 and a note-off.
    Bytes body = {0, 0xFF, 0x03, 3, 'a', 'b', 'c', 0, 0xFF, 0x51, 3, 0x06, 0x1A, 0x80, 0, 0xB0, 7, 100,
                  0, 0x91, 60, 90, 10, 64, 80, 0x81, 0x70, 60, 0, 5, 0x81, 64, 33};
    // Each body ends with END_OF_TRACK, so the track closes at the tick of its last event.
    body.insert(body.end(), END_OF_TRACK.begin(), END_OF_TRACK.end());
    Bytes file = join({header(0, 1, 480), track(body)});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(midi.parse(file.data(), file.size(), error)) << error;
    EXPECT_EQ(midi.format, 0);
    EXPECT_EQ(midi.ticksPerQuarter, 480);
    ASSERT_EQ(midi.tracks.size(), 1u);
    EXPECT_EQ(midi.tracks[0].name, "abc");
    // The name meta event sets the track name and the controller change is read past, so neither
    // appears among the five events. The tempo comes first, at tick 0.
    const struct {
        uint64_t tick;
        MidiEventKind kind;
        uint8_t channel, note, velocity;
        uint32_t tempo;
    } expected[] = {{0, MIDI_TEMPO, 0, 0, 0, 400000},  {0, MIDI_NOTE_ON, 1, 60, 90, 0}, {10, MIDI_NOTE_ON, 1, 64, 80, 0},
                    {250, MIDI_NOTE_OFF, 1, 60, 0, 0}, {255, MIDI_NOTE_OFF, 1, 64, 0, 0}};
    // Both releases come back as MIDI_NOTE_OFF with velocity 0, the second one even though its
    // note-off byte carries a velocity. Ticks accumulate the deltas: 10, then a two-byte delta of
    // 240 giving 250, then 5 giving 255.
    ASSERT_EQ(midi.tracks[0].events.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const MidiEvent& e = midi.tracks[0].events[i];
        EXPECT_EQ(e.tick, expected[i].tick) << i;
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.channel, expected[i].channel) << i;
        EXPECT_EQ(e.note, expected[i].note) << i;
        EXPECT_EQ(e.velocity, expected[i].velocity) << i;
        EXPECT_EQ(e.tempo, expected[i].tempo) << i;
    }
    // endTick is the tick of the end-of-track event, whose delta after the last note-off is 0.
    EXPECT_EQ(midi.tracks[0].endTick, 255u);
}

TEST(MidiFile, ReadsFormatOneTracksInFileOrderAndSkipsOtherChunks) {
    // This tempo track holds only a tempo meta event and its end.
    Bytes tempo = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0};
    // A system-exclusive event comes before the note and a program change after it. Only the
    // note-on and note-off are kept, which is why two events are expected.
    Bytes notes = {0, 0xF0, 2, 0x7E, 0xF7, 0, 0x90, 62, 100, 96, 0x80, 62, 0, 0, 0xC0, 5, 0, 0xFF, 0x2F, 0};
    // A chunk of an unknown type with length 2. The reader must step over it by its length and
    // still find the second MTrk.
    Bytes alien = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2};
    Bytes file = join({header(1, 2, 96), track(tempo), alien, track(notes)});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(midi.parse(file.data(), file.size(), error)) << error;
    ASSERT_EQ(midi.tracks.size(), 2u);
    ASSERT_EQ(midi.tracks[0].events.size(), 1u);
    EXPECT_EQ(midi.tracks[0].events[0].tempo, 500000u);
    ASSERT_EQ(midi.tracks[1].events.size(), 2u);
    // The note-off's delta of 96 places it at tick 96, one quarter note at this division.
    EXPECT_EQ(midi.tracks[1].events[1].tick, 96u);
    EXPECT_EQ(midi.tracks[1].events[1].kind, MIDI_NOTE_OFF);
}

TEST(MidiFile, MalformedFilesNameTheirFault) {
    Bytes good = {0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0};
    Bytes cut = join({header(0, 1, 96), track(good)});
    // Dropping the last three bytes leaves a chunk whose length promises more than the file holds.
    cut.resize(cut.size() - 3);
    const struct {
        Bytes file;
        const char* fault;
    } cases[] = {
        {{'R', 'I', 'F', 'F', 0, 0, 0, 6}, "not a Standard MIDI File"},
        {{}, "not a Standard MIDI File"},
        {join({header(2, 1, 96), track(good)}), "format 2 cannot be read"},
        {join({header(0, 2, 96), track(good), track(good)}), "format 0 has one track"},
        {join({header(0, 1, 0xE728), track(good)}), "SMPTE"},
        {join({header(1, 0, 0)}), "0 ticks per quarter note"},
        {join({header(1, 2, 96), track(good)}), "promises 2 tracks, the file ends after 1"},
        {cut, "truncated"},
        {join({header(0, 1, 96), track({0, 60, 100})}), "running status"},
        {join({header(0, 1, 96), track({0, 0x90, 60})}), "ends inside an event"},
        {join({header(0, 1, 96), track({0, 0x90, 0x90, 1})}), "expected a data byte"},
        {join({header(0, 1, 96), track({0x81, 0x82, 0x83, 0x84, 0x05})}), "past 4 bytes"},
        {join({header(0, 1, 96), track({0, 0xFF, 0x51, 2, 1, 2})}), "3 are needed"},
        {join({header(0, 1, 96), track({0, 0xFF, 0x01, 9, 'a'})}), "meta event runs past"},
        {join({header(0, 1, 96), track({0, 0xF2, 1, 2})}), "does not belong"},
    };
    // Each malformed file must fail, name its fault in a one-line error, and leave no tracks
    // behind from the part read before the fault.
    for (const auto& c : cases) {
        MidiFile midi;
        std::string error;
        EXPECT_FALSE(midi.parse(c.file.data(), c.file.size(), error)) << c.fault;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(midi.tracks.empty());
    }
}

TEST(MidiFile, WhatIsWrittenReadsBack) {
    MidiFile out;
    // Format 1 with three tracks: a named tempo track, a lead with several events at the same
    // tick, and an empty track.
    out.format = 1;
    out.ticksPerQuarter = 96;
    MidiTrack tempo;
    tempo.name = "Song";
    tempo.events = {{0, MIDI_TEMPO, 0, 0, 0, 437956}};
    MidiTrack lead;
    lead.name = "lead";
    // Events at one tick must keep their order, as the E4 note-off and note-on at tick 20,000 do,
    // and a velocity of 1 must survive. Every event is on channel 3.
    lead.events = {{0, MIDI_NOTE_ON, 3, 60, 100, 0},   {0, MIDI_NOTE_ON, 3, 64, 1, 0},
                   {24, MIDI_NOTE_OFF, 3, 60, 0, 0},   {20000, MIDI_NOTE_OFF, 3, 64, 0, 0},
                   {20000, MIDI_NOTE_ON, 3, 64, 127, 0}, {20024, MIDI_NOTE_OFF, 3, 64, 0, 0},
                   {600000000, MIDI_NOTE_ON, 3, 65, 9, 0}, {600000024, MIDI_NOTE_OFF, 3, 65, 0, 0}};
    lead.endTick = 600000024;  // the delta to 600,000,000 needs more than four bytes
    out.tracks = {tempo, lead, MidiTrack()};
    // write() returns the whole file; reading it back must give the same names, events and tempo.
    Bytes bytes = out.write();
    MidiFile in;
    std::string error;
    ASSERT_TRUE(in.parse(bytes.data(), bytes.size(), error)) << error;
    ASSERT_EQ(in.tracks.size(), 3u);
    EXPECT_EQ(in.tracks[0].name, "Song");
    EXPECT_EQ(in.tracks[1].name, "lead");
    ASSERT_EQ(in.tracks[1].events.size(), lead.events.size());
    for (size_t i = 0; i < lead.events.size(); ++i) {
        EXPECT_EQ(in.tracks[1].events[i].tick, lead.events[i].tick) << i;
        EXPECT_EQ(in.tracks[1].events[i].kind, lead.events[i].kind) << i;
        EXPECT_EQ(in.tracks[1].events[i].note, lead.events[i].note) << i;
        EXPECT_EQ(in.tracks[1].events[i].velocity, lead.events[i].velocity) << i;
        EXPECT_EQ(in.tracks[1].events[i].channel, 3) << i;
    }
    EXPECT_EQ(in.tracks[0].events[0].tempo, 437956u);
    // The empty track still comes back as a third track, with no events.
    EXPECT_TRUE(in.tracks[2].events.empty());
}

TEST(MidiImport, PlacesSixteenthsOnRowsAndWarnsOfWhatItChanges) {
    // 480 ticks a quarter: a row is 120 ticks.
    MidiFile file;
    // With 480 ticks a quarter note, a sixteenth row is 480 / 4 = 120 ticks and a bar is 1920
    // ticks.
    file.ticksPerQuarter = 480;
    MidiTrack t;
    t.events = {{0, MIDI_TEMPO, 0, 0, 0, 500000},
                {0, MIDI_NOTE_ON, 0, 60, 100, 0},    // row 0
                {130, MIDI_NOTE_ON, 0, 62, 90, 0},   // 130 ticks: row 1, moved by 10 (not a quarter row)
                {240, MIDI_NOTE_OFF, 0, 60, 0, 0},   // C4 ends at row 2
                {280, MIDI_NOTE_OFF, 0, 62, 0, 0},   // 280: row 2 (2.33), moved by a third of a row
                {360, MIDI_NOTE_ON, 0, 0, 10, 0},    // note 0
                {480, MIDI_NOTE_ON, 0, 64, 50, 0},   // E4 at row 4 ...
                {600, MIDI_NOTE_ON, 1, 64, 70, 0},   // ... again at row 5 on another channel
                {720, MIDI_NOTE_OFF, 0, 64, 0, 0},
                {840, MIDI_NOTE_OFF, 1, 64, 0, 0},
                {900, MIDI_NOTE_OFF, 0, 65, 0, 0},   // never started
                {960, MIDI_NOTE_ON, 0, 67, 80, 0}};  // never released
    // The track ends at tick 1200, which is row 10. The never-released note 67 is held to that
    // row, so its length is 10 − 8 = 2.
    t.endTick = 1200;
    file.tracks = {t};
    std::vector<MidiPlacedNote> notes;
    std::string warnings, error;
    // 137 is the song's tempo. It is compared with the file's 500,000 µs a quarter note, which is
    // 120 beats per minute.
    ASSERT_TRUE(importMidiTrack(file, 0, 137, "t.mid", notes, warnings, error)) << error;
    // Each expected note is a row, length, note and velocity. Note 0 is left out. The first E4
    // ends at row 5, where the second begins, so its length is 1; the second runs to 840 ticks
    // (row 7), and note 62 runs from row 1 to row 2.
    const MidiPlacedNote expected[] = {{0, 2, 60, 100}, {1, 1, 62, 90}, {4, 1, 64, 50}, {5, 2, 64, 70}, {8, 2, 67, 80}};
    ASSERT_EQ(notes.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(notes[i].row, expected[i].row) << i;
        EXPECT_EQ(notes[i].length, expected[i].length) << i;
        EXPECT_EQ(notes[i].note, expected[i].note) << i;
        EXPECT_EQ(notes[i].velocity, expected[i].velocity) << i;
    }
    // Each warning is prefixed with the file name given to importMidiTrack.
    for (const char* warning : {"the file's tempo is 120 beats per minute, the song's 137", "1 note(s) moved",
                                "1 note(s) numbered 0", "1 note(s) start while the same note still sounds",
                                "1 note(s) are never released", "1 note-off(s) with no note sounding"}) {
        EXPECT_NE(warnings.find(std::string("t.mid: warning: ") + warning), std::string::npos) << warnings;
    }
    // Asking for a track past the last one fails with an error listing what the file holds.
    // Channels are shown counted from 1, all six note-ons are counted including note 0, and the
    // bars read 0-0 because 1200 ticks fall inside the first 1920-tick bar.
    EXPECT_FALSE(importMidiTrack(file, 1, 137, "t.mid", notes, warnings, error));
    EXPECT_EQ(error, "t.mid has 1 track(s), numbered from 0; there is no track 1. Its tracks:\n"
              "  track 0: 6 notes, channels 1,2, bars 0-0\n"
              "  tempo 120 beats per minute; bars of 1920 ticks (480 a quarter note)");
}
