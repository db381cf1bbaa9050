#!/usr/bin/env python3
"""Measures a full render of a song and its stems: clipped samples, loudness,
DC offset, gaps of silence and how loud each instrument is while it plays.

usage: analyse_mix.py IMAGE MIX.wav [STEMS_DIR] [--check]

IMAGE is the song image the render was made from (for the tempo and the
rows at which each instrument holds a note); MIX.wav the 16-bit stereo
render; STEMS_DIR the folder of stems (quillmoor-render --stems): NN.wav, or
NN-name.wav when the source names its instruments. A clipped sample is one at
either end of the 16-bit range, as the render counts it; any one is a fault.
With --check the exit status is 1 when a figure is outside the limits the
piece is mixed to. Python standard library only."""

import array
import glob
import math
import os
import struct
import sys
import wave

SAMPLE_RATE = 44100
FULL_SCALE = 32768.0
# Mastered to about -15.5 LUFS with true peaks under -1 dBTP: an RMS near -19 dBFS.
RMS_LOW_DBFS, RMS_HIGH_DBFS = -22.0, -12.0
DC_LIMIT = 0.001               # of full scale, per channel
SILENCE_WINDOW = 0.05          # seconds
SILENCE_DBFS = -60.0
SILENCE_LIMIT = 1.0            # seconds, before the last event
STEM_LOW_DBFS = -45.0


def read_image(path):
    """Tempo and, per instrument, the list of (row, note, velocity) events."""
    data = open(path, 'rb').read()
    count, tempo = struct.unpack_from('<HH', data, 0)
    sizes = struct.unpack_from('<%dH' % count, data, 4)
    offset = 8 + 2 * count + 110 * count + 4
    instruments = []
    for n in sizes:
        deltas = struct.unpack_from('<%dH' % n, data, offset)
        notes = data[offset + 2 * n: offset + 3 * n]
        velocities = data[offset + 3 * n: offset + 4 * n]
        offset += 4 * n
        row, events = 0, []
        for i in range(n):
            row += deltas[i]
            events.append((row, notes[i], velocities[i]))
        instruments.append(events)
    return tempo, instruments


def playing_spans(events):
    """Row spans in which at least one note is held, merged."""
    held, spans, start = {}, [], None
    for row, note, velocity in events:
        if note == 0:
            continue
        if velocity:
            if not held and start is None:
                start = row
            held[note] = held.get(note, 0) + 1
        elif held.get(note):
            held[note] -= 1
            if held[note] == 0:
                del held[note]
            if not held:
                spans.append((start, row))
                start = None
    return spans


def read_wav(path):
    with wave.open(path, 'rb') as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            raise SystemExit('%s: not 16-bit stereo' % path)
        samples = array.array('h')
        samples.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder != 'little':
        samples.byteswap()
    return samples


def stem_path(folder, index):
    """NN.wav, or the one NN-name.wav of a source that names its instruments."""
    plain = os.path.join(folder, '%02d.wav' % index)
    if os.path.exists(plain):
        return plain
    named = glob.glob(os.path.join(glob.escape(folder), '%02d-*.wav' % index))
    if len(named) != 1:
        raise SystemExit('%s: no single stem %02d (%s)' % (folder, index, ', '.join(named) or 'none'))
    return named[0]


def dbfs(rms):
    return 20.0 * math.log10(rms / FULL_SCALE) if rms > 0 else -math.inf


def rms_of(samples, first=0, last=None):
    part = samples[first:last]
    if not part:
        return 0.0
    return math.sqrt(math.fsum(x * x for x in part) / len(part))


def longest_silence(samples, end_frame):
    """Longest run of quiet windows (both channels) before end_frame, seconds."""
    window = int(SILENCE_WINDOW * SAMPLE_RATE) * 2
    threshold = FULL_SCALE * 10 ** (SILENCE_DBFS / 20.0)
    longest = run = 0
    for start in range(0, min(len(samples), end_frame * 2), window):
        if rms_of(samples, start, start + window) < threshold:
            run += 1
            longest = max(longest, run)
        else:
            run = 0
    return longest * SILENCE_WINDOW


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    if len(args) not in (2, 3) or args[0] in ('-h', '--help'):
        print(__doc__)
        return 2
    tempo, instruments = read_image(args[0])
    row_seconds = 60.0 / (4 * tempo)
    last_row = max(events[-1][0] for events in instruments if events)
    last_frame = int(last_row * row_seconds * SAMPLE_RATE)

    mix = read_wav(args[1])
    faults = []
    clipped = sum(1 for x in mix if x == 32767 or x == -32768)
    clip_share = clipped / len(mix)
    piece_rms = dbfs(rms_of(mix, 0, last_frame * 2))
    dc = [abs(math.fsum(mix[c::2]) / (len(mix) // 2)) / FULL_SCALE for c in (0, 1)]
    silence = longest_silence(mix, last_frame)
    print('render: %.2f s, last event at row %d (%.2f s)' % (len(mix) / 2 / SAMPLE_RATE, last_row,
                                                            last_row * row_seconds))
    print('clipped samples: %d of %d (%.4f %%)' % (clipped, len(mix), 100 * clip_share))
    print('RMS to the last event: %.2f dBFS' % piece_rms)
    print('DC offset: left %.6f, right %.6f of full scale' % tuple(dc))
    print('longest silence before the last event: %.2f s' % silence)
    if clipped:
        faults.append('%d clipped samples' % clipped)
    if not RMS_LOW_DBFS <= piece_rms <= RMS_HIGH_DBFS:
        faults.append('RMS outside %g to %g dBFS' % (RMS_LOW_DBFS, RMS_HIGH_DBFS))
    if max(dc) > DC_LIMIT:
        faults.append('DC offset')
    if silence > SILENCE_LIMIT:
        faults.append('a silence longer than %g s' % SILENCE_LIMIT)

    if len(args) == 3:
        print('stem  RMS while playing (dBFS)   peak  DC (of full scale)')
        for index, events in enumerate(instruments):
            path = stem_path(args[2], index)
            stem = read_wav(path)
            total, count = 0.0, 0
            for first, last in playing_spans(events):
                a = int(first * row_seconds * SAMPLE_RATE) * 2
                b = int(last * row_seconds * SAMPLE_RATE) * 2
                part = stem[a:b]
                total += math.fsum(x * x for x in part)
                count += len(part)
            level = dbfs(math.sqrt(total / count)) if count else -math.inf
            peak = max(abs(x) for x in stem) if len(stem) else 0
            offset = math.fsum(stem) / max(1, len(stem)) / FULL_SCALE
            print('  %02d  %8.2f  %18d  %9.6f  %s' % (index, level, peak, offset, os.path.basename(path)))
            if level < STEM_LOW_DBFS:
                faults.append('stem %s quieter than %g dBFS' % (os.path.basename(path), STEM_LOW_DBFS))

    for fault in faults:
        print('FAULT: ' + fault)
    return 1 if check and faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
