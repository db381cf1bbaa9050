"""quillmoor-songc end to end: decompiling images back to sources, MIDI
files in and out. The MIDI files are written and read by an independent
library (mido), and the song images are read here with their own small
reader, so a misreading shared by the compiler's reader and writer cannot
pass.

usage: /usr/bin/python3 songc_midi_test.py QUILLMOOR-SONGC PIECE.song
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import mido

SONGC, PIECE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def songc(*args):
    return subprocess.run([SONGC, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)


def compile_ok(*args):
    result = songc(*args)
    if result.returncode != 0:
        raise SystemExit("quillmoor-songc %s failed: %s" % (" ".join(args), result.stderr))
    return result


def read_image(path):
    """(tempo, [[(row, note, velocity), ...] per instrument])"""
    data = open(path, "rb").read()
    count, tempo = struct.unpack_from("<HH", data, 0)
    counts = struct.unpack_from("<%dH" % count, data, 4)
    at = 8 + 112 * count + 4
    instruments = []
    for n in counts:
        deltas = struct.unpack_from("<%dH" % n, data, at)
        notes = data[at + 2 * n : at + 3 * n]
        velocities = data[at + 3 * n : at + 4 * n]
        row, events = 0, []
        for j in range(n):
            row += deltas[j]
            events.append((row, notes[j], velocities[j]))
        instruments.append(events)
        at += 4 * n
    return tempo, instruments


def midi_events(track):
    """(tick, note, velocity) of each note message, velocity 0 for offs."""
    tick, out = 0, []
    for message in track:
        tick += message.time
        if message.type == "note_on":
            out.append((tick, message.note, message.velocity))
        elif message.type == "note_off":
            out.append((tick, message.note, 0))
    return out


def instrument_block(name):
    return (
        "instrument %s\n  VOLUME = 50\n  OSC_VOLUME = 50\n  ROUTE0_SOURCE = env1\n"
        "  ROUTE0_AMOUNT = x1\n  ROUTE0_TARGET = osc_volume\n" % name
    )


work = tempfile.mkdtemp(prefix="songc_midi_")
os.chdir(work)

# The piece: image -> source -> the same image, with patterns and with MIDI.
compile_ok(PIECE, "-o", "piece.bin", "--export-midi", "piece.mid")
os.mkdir("text")
compile_ok("--decompile", "piece.bin", "-o", "text/piece.song")
compile_ok("text/piece.song", "-o", "text/piece.bin")
check(open("text/piece.bin", "rb").read() == open("piece.bin", "rb").read(), "the decompiled piece compiles to its image")
printed = compile_ok("--decompile", "piece.bin").stdout
check(printed == open("text/piece.song").read(), "--decompile without -o prints the same source")

open("cut.bin", "wb").write(open("piece.bin", "rb").read()[:-5])
result = songc("--decompile", "cut.bin", "-o", "cut.song")
check(result.returncode == 1 and len(result.stderr.splitlines()) == 1 and result.stderr.startswith("cut.bin: truncated"),
      "a cut image is refused with one line: %r" % result.stderr)
check(not os.path.exists("cut.song"), "nothing written for a cut image")
check(songc("--decompile", "piece.bin", "piece.song").returncode == 2, "--decompile takes no source beside it")

os.mkdir("viamidi")
compile_ok("--decompile", "piece.bin", "--export-midi", "viamidi/notes.mid", "-o", "viamidi/piece.song")
source = open("viamidi/piece.song").read()
check('midi "notes.mid" track 1 -> inst0' in source, "the decompiled source reads its notes from the MIDI file")
result = compile_ok("viamidi/piece.song", "-o", "viamidi/piece.bin")
check(result.stderr == "", "the MIDI round trip warns of nothing: " + result.stderr)
check(open("viamidi/piece.bin", "rb").read() == open("piece.bin", "rb").read(), "image -> MIDI -> the same image")

# The exported file, read by mido: a type-1 file with the tempo in track 0
# and each instrument's events in its own named track, a row 24 ticks.
tempo, instruments = read_image("piece.bin")
exported = mido.MidiFile("piece.mid")
check(exported.type == 1 and exported.ticks_per_beat == 96, "type 1, 96 ticks a quarter")
check(len(exported.tracks) == len(instruments) + 1, "a track per instrument after the tempo track")
tempos = [m.tempo for m in exported.tracks[0] if m.type == "set_tempo"]
check(tempos == [round(60e6 / tempo)], "the tempo in track 0: %s" % tempos)
names = [line.split()[1] for line in open(PIECE) if line.startswith("instrument ")]
check([t.name for t in exported.tracks[1:]] == names, "tracks named after the instruments")
for k, events in enumerate(instruments):
    want = [(row * 24, note, velocity) for row, note, velocity in events]
    check(midi_events(exported.tracks[k + 1]) == want, "instrument %d's events in track %d" % (k, k + 1))

# Files from mido into a song. Format 0 at the song's tempo, 480 ticks a
# quarter (a row is 120 ticks), with running status, note-ons of velocity 0
# as offs, channels and controllers mixed in, and one note off the grid.
track = mido.MidiTrack()
track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
track.append(mido.Message("control_change", control=7, value=100, time=0))
track.append(mido.Message("note_on", note=60, velocity=100, time=0))
track.append(mido.Message("note_on", note=64, velocity=90, time=0))
track.append(mido.Message("note_on", note=60, velocity=0, time=240))  # row 2
track.append(mido.Message("note_on", note=64, velocity=0, time=240))  # row 4
track.append(mido.Message("note_on", note=67, velocity=70, time=0, channel=5))
track.append(mido.Message("note_off", note=67, velocity=40, time=480, channel=5))  # rows 4 to 8
track.append(mido.Message("note_on", note=72, velocity=127, time=50))  # 1010 ticks: row 8 (8.42)
track.append(mido.Message("note_on", note=72, velocity=0, time=470))
zero = mido.MidiFile(type=0, ticks_per_beat=480)
zero.tracks.append(track)
zero.save("zero.mid")
raw = open("zero.mid", "rb").read()
check(raw.count(bytes([0x90])) < 6, "mido wrote running status")

# Format 1: a tempo track at 100 bpm and two note tracks.
one = mido.MidiFile(type=1, ticks_per_beat=96)
one.tracks.append(mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=600000, time=0)]))
one.tracks.append(mido.MidiTrack([mido.Message("note_on", note=50, velocity=80, time=96),
                                  mido.Message("note_off", note=50, velocity=0, time=24)]))
one.tracks.append(mido.MidiTrack([mido.Message("note_on", note=55, velocity=81, time=0),
                                  mido.Message("note_on", note=55, velocity=0, time=192)]))
one.save("one.mid")

with open("song.song", "w") as f:
    f.write("tempo 120\n" + instrument_block("lead") + instrument_block("a") + instrument_block("b"))
    f.write("section s 1\n")
    f.write('midi "zero.mid" track 0 -> lead\nmidi "one.mid" track 2 -> a\nmidi "one.mid" track 1 -> b\n')
result = compile_ok("song.song", "-o", "song.bin")
_, got = read_image("song.bin")
check(got[0] == [(0, 60, 100), (0, 64, 90), (2, 60, 0), (4, 64, 0), (4, 67, 70), (8, 67, 0), (8, 72, 127), (12, 72, 0)],
      "format 0 notes on rows: %s" % got[0])
check(got[1] == [(0, 55, 81), (8, 55, 0)], "format 1 track 2: %s" % got[1])
check(got[2] == [(4, 50, 80), (5, 50, 0)], "format 1 track 1: %s" % got[2])
warnings = result.stderr.splitlines()
check(any(w.startswith("song.song:21: zero.mid: warning: 1 note(s) moved") for w in warnings),
      "a warning for the note off the grid: %s" % warnings)
check(any(w.startswith("song.song:22: one.mid: warning: the file's tempo is 100") for w in warnings),
      "a warning for the other tempo: %s" % warnings)

# Malformed files: one line naming the file and the fault, exit 1, nothing written.
open("cut.mid", "wb").write(raw[:-7])
os.mkdir("folder.mid")
open("format2.mid", "wb").write(raw[:8] + b"\x00\x02" + raw[10:])
for name, fault in (("cut.mid", "truncated"), ("format2.mid", "format 2"), ("missing.mid", "No such file or directory"),
                    ("folder.mid", "is a directory"), ("/dev/stdin", "is not a file")):
    with open("bad.song", "w") as f:
        f.write("tempo 120\n" + instrument_block("a") + 'midi "%s" track 0 -> a\n' % name)
    result = songc("bad.song", "-o", "bad.bin", "--export-midi", "bad_out.mid")
    lines = result.stderr.splitlines()
    check(result.returncode == 1, "%s: exit status %d" % (name, result.returncode))
    check(len(lines) == 1 and lines[0].startswith("bad.song:8:6: " + name) and fault in lines[0],
          "%s: one line naming it and the fault: %s" % (name, lines))
    check(not os.path.exists("bad.bin") and not os.path.exists("bad_out.mid"), "%s: nothing written" % name)

# Bars of a file placed at a bar of the song: a note at the start of each of
# 20 bars of 3/4 (288 ticks at 96 a quarter), a tempo that changes, an
# empty tempo track.
bars = mido.MidiFile(type=1, ticks_per_beat=96)
bars.tracks.append(mido.MidiTrack([mido.MetaMessage("time_signature", numerator=3, denominator=4, time=0),
                                   mido.MetaMessage("set_tempo", tempo=500000, time=0),
                                   mido.MetaMessage("set_tempo", tempo=400000, time=288 * 10)]))
notes = mido.MidiTrack([mido.MetaMessage("track_name", name="tune", time=0)])
for bar in range(20):
    notes.append(mido.Message("note_on", note=40 + bar, velocity=90, time=0 if bar == 0 else 192))
    notes.append(mido.Message("note_off", note=40 + bar, velocity=0, time=96))
bars.tracks.append(notes)
bars.save("bars.mid")

info = compile_ok("--midi-info", "bars.mid").stdout.splitlines()
check(info == ["bars.mid: format 1, 2 track(s)", "  track 0: no notes",
               "  track 1 'tune': 20 notes, channel 1, bars 0-19",
               "  tempo 120 to 150 (it changes) beats per minute; bars of 288 ticks (96 a quarter note)"],
      "--midi-info: %s" % info)
with open("range.song", "w") as f:
    f.write("tempo 120\nbar 12\n" + instrument_block("a") + "section s 12\n")
    f.write('midi "bars.mid" track 1 bars 8-9 -> a at 2\nmidi "bars.mid" track 0 -> a\n')
result = compile_ok("range.song", "-o", "range.bin")
_, got = read_image("range.bin")
check(got[0] == [(24, 48, 90), (28, 48, 0), (36, 49, 90), (40, 49, 0)], "bars 8-9 at bar 2 of 12 rows: %s" % got[0])
warnings = result.stderr
check("bars.mid: warning: the file changes tempo" in warnings, "a tempo change is named: " + warnings)
check("bars.mid: warning: track 0 has no notes" in warnings, "an empty track is named: " + warnings)
with open("range.song", "w") as f:
    f.write("tempo 120\n" + instrument_block("a") + 'midi "bars.mid" track 5 -> a\n')
result = songc("range.song", "-o", "range.bin")
check(result.returncode == 1 and "there is no track 5. Its tracks:\n  track 0: no notes\n  track 1 'tune'" in result.stderr,
      "a missing track lists the tracks: " + result.stderr)

# An export from a source carries its meters, at the bar where each starts,
# its tempo in the source's beats and each instrument's name on its track.
with open("meters.song", "w") as f:
    f.write("tempo 90\nbeat 12\nbar 36\n" + instrument_block("lead") + instrument_block("bass"))
    f.write("pattern p 36\n  play C4:12\nsection waltz 2\n  lead: p\n  bass: p\n")
    f.write("section seven 2\n  bar 42\n  lead: rest\nsection four 1\n  bar 48\n  bass: rest\n")
compile_ok("meters.song", "-o", "meters.bin", "--export-midi", "meters.mid")
meters = mido.MidiFile("meters.mid")
check(meters.ticks_per_beat == 12 * 24, "a beat of 12 rows, 24 ticks each: %d" % meters.ticks_per_beat)
tick, signatures = 0, []
for message in meters.tracks[0]:
    tick += message.time
    if message.type == "time_signature":
        signatures.append((tick, message.numerator, message.denominator))
# After the last section the song's own bar of 36 rows comes back.
check(signatures == [(0, 3, 4), (72 * 24, 7, 8), (156 * 24, 4, 4), (204 * 24, 3, 4)],
      "the meters where they start: %s" % signatures)
check([m.tempo for m in meters.tracks[0] if m.type == "set_tempo"] == [round(60e6 / 90)], "the source's tempo")
check([t.name for t in meters.tracks[1:]] == ["lead", "bass"], "the instruments' names on their tracks")

# A written meter tells bars of one length apart: 12 rows are 3/4 unless
# the bar line says 6/8.
with open("jig.song", "w") as f:
    f.write("tempo 120\nbar 12 6/8\n" + instrument_block("lead"))
    f.write("pattern p 12\n  play C4:6 G4:6\nsection jig 2\n  lead: p p\nsection waltz 1\n  bar 12\n  lead: p\n")
compile_ok("jig.song", "--export-midi", "jig.mid")
tick, signatures = 0, []
for message in mido.MidiFile("jig.mid").tracks[0]:
    tick += message.time
    if message.type == "time_signature":
        signatures.append((tick, message.numerator, message.denominator))
check(signatures == [(0, 6, 8), (24 * 24, 3, 4), (36 * 24, 6, 8)], "6/8 as written, then 3/4: %s" % signatures)

if failures:
    print("%d failure(s); files kept in %s" % (len(failures), work))
    sys.exit(1)
shutil.rmtree(work)
print("songc MIDI and decompiler: all checks passed")
