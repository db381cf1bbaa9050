#!/usr/bin/env python3
"""quillmoor-render --play --watch and --loop end to end, with SDL's disk
driver as the sound device and a pinned tick.

watch: a source is rewritten while it plays (a parameter of one instrument,
then a note, then a new instrument, then a fault, then a fix; in place and
by rename). From each switch's block on, what reached the device equals the
offline render of the new source, and before it the old one's; the fault
changes nothing.

loop: with --loop 2-4 and a mute, the device gets bars 2 and 3 over and
over, each pass exactly as a render of the source without the muted
instrument from bar 2.

loop_change: a change saved while a loop plays is heard from a bar line
on, and the passes after it are the new version's.

keys: on a terminal, m and a number mute an instrument; the rest of the
loop is exactly the piece without it; s, l, space and Enter do their part.

usage: live_loop_test.py {watch|loop|loop_change|keys|errors} RENDER SHORT_PIECE.song"""

import os
import queue
import re
import select
import subprocess
import sys
import tempfile
import threading
import time

import player_e2e
from play_test import TICK, disk_env, f32, row_duration, samples_of, start_block

import wave

BLOCK = player_e2e.BLOCK
LEAD_FRAMES = player_e2e.LEAD_FRAMES
MOST_SILENT_BLOCKS = player_e2e.MOST_SILENT_BLOCKS
check = player_e2e.check
# Generous: two cores shared with other tests and busy loops.
TIMEOUT = 120.0
TEMPO = 200
# Blocks at the capture's end left out: stopped by Enter, the device may
# finish a pull past the last block written.
LAST_PULL_BLOCKS = 16
BARS = 40

INSTRUMENTS = {
    "sine": """instrument sine
  VOLUME = {volume}
  SPECTRUM_HARMONICS = 0
  OSC_VOLUME = 80
  OSC_PAN = 50
  OSC_OCTAVE = 50
  POLYPHONY = 10
  ENV1_ATTACK = 20
  ENV1_SUSTAIN = 100
  ENV1_RELEASE = 20
  ROUTE0_SOURCE = 75
  ROUTE0_AMOUNT = 55
  ROUTE0_TARGET = 25
""",
    "pluck": """instrument pluck
  VOLUME = {volume}
  SPECTRUM_HARMONICS = 40
  OSC_VOLUME = 70
  OSC_PAN = 30
  OSC_OCTAVE = 62
  POLYPHONY = 10
  ENV1_DECAY = 40
  ENV1_RELEASE = 15
  ROUTE0_SOURCE = 75
  ROUTE0_AMOUNT = 55
  ROUTE0_TARGET = 25
""",
    "bell": """instrument bell
  VOLUME = 35
  SPECTRUM_HARMONICS = 60
  OSC_VOLUME = 60
  OSC_PAN = 70
  OSC_OCTAVE = 62
  POLYPHONY = 10
  ENV1_DECAY = 60
  ENV1_RELEASE = 30
  EFFECT_KIND_0 = 30
  CHORUS_RATE = 40
  CHORUS_DEPTH = 50
  ROUTE0_SOURCE = 75
  ROUTE0_AMOUNT = 55
  ROUTE0_TARGET = 25
""",
}


def source(sine_volume=50, pluck_volume=40, third="E5", bell=False):
    """A long song of chords and arpeggios, bar after bar."""
    text = f"tempo {TEMPO}\n\n"
    text += INSTRUMENTS["sine"].format(volume=sine_volume) + "\n"
    text += INSTRUMENTS["pluck"].format(volume=pluck_volume) + "\n"
    if bell:
        text += INSTRUMENTS["bell"] + "\n"
    text += "pattern chord 16\n  play C4+E4+G4:16\n\n"
    text += f"pattern notes 16\n  play C5:4/2 {third}:4/2 G5:4/2 C6:4/2\n\n"
    text += "pattern ring 16\n  play G5:8 E5:8\n\n"
    steps = ["", "^5", "^7", "^-3"]
    text += f"section all {BARS}\n"
    text += "  sine: " + " ".join("chord" + steps[b % 4] for b in range(BARS)) + "\n"
    text += "  pluck: " + " ".join("notes" + steps[b % 4] for b in range(BARS)) + "\n"
    if bell:
        text += "  bell: " + " ".join("ring" + steps[(b + 1) % 4] for b in range(BARS)) + "\n"
    return text


def save(path, text, by_rename):
    """As an editor saves: in place, or a new file renamed over the old."""
    if by_rename:
        fresh = path + ".swp"
        with open(fresh, "w") as f:
            f.write(text)
        os.replace(fresh, path)
    else:
        with open(path, "w") as f:
            f.write(text)


def render(renderer, path, blocks, wav):
    subprocess.run([renderer, path, "--tick", TICK, "--blocks", str(blocks), "-o", wav, "--quiet"], check=True,
                   timeout=TIMEOUT)
    with wave.open(wav, "rb") as w:
        return samples_of(w.readframes(w.getnframes()))


class Player:
    """The render tool playing with --watch or --loop; its standard error
    read line by line."""

    def __init__(self, arguments, capture):
        if os.path.exists(capture):
            os.remove(capture)
        self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=disk_env(capture))
        self.lines = queue.Queue()
        self.said = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stderr:
            self.lines.put(line.decode(errors="replace").rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, pattern, seconds=60.0):
        until = time.monotonic() + seconds
        while True:
            left = until - time.monotonic()
            check(left > 0, f"waited {seconds} s for '{pattern}'; it said {self.said}")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            check(line is not None, f"ended before '{pattern}': {self.said}")
            self.said.append(line)
            found = re.search(pattern, line)
            if found:
                return found

    def stop(self):
        try:
            self.process.stdin.write(b"\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            pass
        try:
            code = self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise player_e2e.Failure("did not stop on Enter")
        check(code == 0, f"exit code {code}: {self.said}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def song_start(heard, rendered, first_block, what):
    """Where the song begins in the capture: after half a second of silence
    and perhaps a few blocks more while the device opened."""
    for late in range(MOST_SILENT_BLOCKS + 1):
        lead = 2 * (LEAD_FRAMES + late * BLOCK)
        part = heard[lead:lead + 2 * BLOCK * 8]
        start = 2 * BLOCK * first_block
        if any(part) and part == rendered[start:start + len(part)]:
            return lead
    raise player_e2e.Failure(f"{what}: the render from block {first_block} does not follow the silence")


def case_watch(renderer, piece, folder):
    path = os.path.join(folder, "live.song")
    versions = [
        ("a parameter of one instrument", source(pluck_volume=55), False),
        ("a note", source(pluck_volume=55, third="F5"), True),
        ("a new instrument", source(pluck_volume=55, third="F5", bell=True), False),
        ("a fault", source(pluck_volume=55, third="F5", bell=True) + "what is this\n", True),
        ("its fix", source(sine_volume=60, pluck_volume=55, third="F5", bell=True), False),
    ]
    save(path, source(), False)
    capture = os.path.join(folder, "watch.raw")
    player = Player([renderer, path, "--play", "--watch", "--tick", TICK], capture)
    rows = row_duration(TEMPO)
    switches = [(0, source())]
    try:
        time.sleep(2.0)
        for what, text, by_rename in versions:
            save(path, text, by_rename)
            if what == "a fault":
                player.wait_for(r"live\.song:\d+:\d+: ")
                player.wait_for("still playing the last version")
                time.sleep(1.0)
                continue
            bar = int(player.wait_for(r"switched at bar (\d+) \((.*)\)").group(1))
            switches.append((start_block(f32(f32(16.0 * bar) * rows)), text))
            print(f"{what}: {player.said[-1]}")
            time.sleep(1.0)
        # Saving the same bytes again changes nothing.
        save(path, versions[-1][1], True)
        time.sleep(1.5)
        player.stop()
    finally:
        player.kill()
    # Four switches, none for the same bytes saved again.
    check(sum(1 for line in player.said if line.startswith("switched")) == 4,
          f"four switches expected: {player.said}")

    heard = player_e2e.read_capture(capture)
    blocks = len(heard) // (2 * BLOCK) + 8
    renders = []
    for n, (block, text) in enumerate(switches):
        version = os.path.join(folder, f"v{n}.song")
        with open(version, "w") as f:
            f.write(text)
        renders.append(render(renderer, version, blocks, os.path.join(folder, f"v{n}.wav")))
    lead = song_start(heard, renders[0], 0, "the first version")
    song = heard[lead:]
    heard_blocks = len(song) // (2 * BLOCK) - LAST_PULL_BLOCKS
    for n, (block, _) in enumerate(switches):
        end = switches[n + 1][0] if n + 1 < len(switches) else heard_blocks
        check(block < end <= heard_blocks, f"switch {n} at block {block} lies outside what was heard")
        got = song[2 * BLOCK * block:2 * BLOCK * end]
        want = renders[n][2 * BLOCK * block:2 * BLOCK * end]
        if got != want:
            first = next(i for i in range(len(got)) if got[i] != want[i])
            raise player_e2e.Failure(f"version {n}: the capture leaves its render at block {block + first // (2 * BLOCK)} "
                                     f"(its blocks {block} to {end})")
        if n > 0:
            check(renders[n - 1][2 * BLOCK * block:2 * BLOCK * end] != want,
                  f"version {n} sounds as the one before it")
    print(f"{len(switches) - 1} switches, {heard_blocks} blocks compared")


def case_loop(renderer, piece, folder):
    with open(piece) as f:
        text = f.read()
    # The piece without its pluck: the instrument and its section line.
    alone = re.sub(r"instrument pluck\n(  .*\n)*", "", text)
    alone = re.sub(r"  pluck: .*\n", "", alone)
    check("instrument pluck" not in alone and "pluck:" not in alone, "the piece has no pluck to take out")
    path = os.path.join(folder, "alone.song")
    with open(path, "w") as f:
        f.write(alone)
    rows = row_duration(137)
    first, end = start_block(f32(32.0 * rows)), start_block(f32(64.0 * rows))
    rendered = render(renderer, path, end + 8, os.path.join(folder, "alone.wav"))
    full = render(renderer, piece, end + 8, os.path.join(folder, "full.wav"))
    check(full[2 * BLOCK * first:2 * BLOCK * end] != rendered[2 * BLOCK * first:2 * BLOCK * end],
          "the pluck is not heard in bars 2 and 3")

    capture = os.path.join(folder, "loop.raw")
    player = Player([renderer, piece, "--play", "--loop", "2-4", "--mute", "pluck", "--tick", TICK], capture)
    try:
        # Three passes and a bit.
        time.sleep(0.5 + 3.2 * (end - first) * BLOCK / 44100 + 1.0)
        player.stop()
    finally:
        player.kill()
    heard = player_e2e.read_capture(capture)
    lead = song_start(heard, rendered, first, "the loop")
    song = heard[lead:len(heard) - 2 * BLOCK * LAST_PULL_BLOCKS]
    pass_samples = 2 * BLOCK * (end - first)
    one_pass = rendered[2 * BLOCK * first:2 * BLOCK * end]
    passes = len(song) // pass_samples
    check(passes >= 2, f"only {passes} whole passes were heard")
    for n in range(passes + 1):
        got = song[n * pass_samples:(n + 1) * pass_samples]
        check(got == one_pass[:len(got)], f"pass {n} is not bars 2 and 3 without the pluck")
    print(f"{passes} whole passes of {end - first} blocks")


def case_loop_change(renderer, piece, folder):
    """A change saved during a loop: every block heard is a block of the old
    or the new version at its place in the loop, a pass only jumps back at
    the loop's end (or a bar line after it), the version only changes at a
    bar line, and once changed it stays changed."""
    path = os.path.join(folder, "looped.song")
    with open(piece) as f:
        old_text = f.read()
    new_text = old_text.replace("VOLUME = 40", "VOLUME = 46")
    check(new_text != old_text, "the piece has no pluck volume to change")
    with open(path, "w") as f:
        f.write(old_text)
    rows = row_duration(137)
    bar_blocks = [start_block(f32(16.0 * k * rows)) for k in range(6)]
    first, end = bar_blocks[1], bar_blocks[3]
    versions = [render(renderer, path, bar_blocks[5] + 8, os.path.join(folder, "old.wav"))]
    capture = os.path.join(folder, "looped.raw")
    player = Player([renderer, path, "--play", "--watch", "--loop", "1-3", "--tick", TICK], capture)
    try:
        # Early in the first pass: the next bar line is most likely inside the loop.
        time.sleep(1.2)
        save(path, new_text, True)
        line = player.wait_for(r"switched at (bar \d+|the loop's start, bar 1) \(pluck changed\)").group(0)
        time.sleep(7.5)
        player.stop()
    finally:
        player.kill()
    with open(os.path.join(folder, "new.song"), "w") as f:
        f.write(new_text)
    versions.append(render(renderer, os.path.join(folder, "new.song"), bar_blocks[5] + 8,
                           os.path.join(folder, "new.wav")))
    heard = player_e2e.read_capture(capture)
    lead = song_start(heard, versions[0], first, "the loop")
    song = heard[lead:len(heard) - 2 * BLOCK * LAST_PULL_BLOCKS]
    blocks = [bytes(song[2 * BLOCK * n:2 * BLOCK * (n + 1)]) for n in range(len(song) // (2 * BLOCK))]
    rendered = [[bytes(v[2 * BLOCK * b:2 * BLOCK * (b + 1)]) for b in range(bar_blocks[5])] for v in versions]
    # Every place the capture can be at, given all it has heard so far.
    places = {(0, first)}
    for n, block in enumerate(blocks):
        places = {(v, b) for v, b in places if b < len(rendered[v]) and rendered[v][b] == block}
        check(places, f"block {n} of the capture is no block the loop can be at ({line})")
        following = set()
        for v, b in places:
            following.add((v, b + 1))
            if b + 1 in bar_blocks:
                following.add((1, b + 1))
                if b + 1 >= end:
                    following |= {(v, first), (1, first)}
        places = following
    check(all(v == 1 for v, _ in places), f"the change was never heard ({line})")
    print(f"{line}; {len(blocks)} blocks heard, each the loop's")


def case_keys(renderer, piece, folder):
    """On a terminal: m and a number mute, the progress line says so, and
    from some block on every pass is the piece without that instrument; s
    solos, l ends the loop, space pauses, Enter quits."""
    from play_test import Terminal, wait_exit
    rows = row_duration(137)
    first, end = start_block(f32(16.0 * rows)), start_block(f32(48.0 * rows))
    length = start_block(f32(80.0 * rows)) + 8
    with open(piece) as f:
        text = f.read()
    alone = re.sub(r"  pluck: .*\n", "", re.sub(r"instrument pluck\n(  .*\n)*", "", text))
    path = os.path.join(folder, "alone.song")
    with open(path, "w") as f:
        f.write(alone)
    renders = [render(renderer, piece, length, os.path.join(folder, "full.wav")),
               render(renderer, path, length, os.path.join(folder, "alone.wav"))]
    capture = os.path.join(folder, "keys.raw")
    terminal = Terminal([renderer, piece, "--play", "--loop", "1-3", "--tick", TICK], disk_env(capture))
    try:
        terminal.wait_for("loop 1-3", TIMEOUT)
        terminal.type(b"m1")
        terminal.wait_for("muted: pluck", 10)
        time.sleep(0.5 + 2.2 * (end - first) * BLOCK / 44100)
        terminal.type(b"s0")
        terminal.wait_for("solo: sine", 10)
        mark = len(terminal.screen)
        terminal.type(b"l")
        until = time.monotonic() + 10
        while not any("solo: sine" in line and "loop" not in line
                      for line in terminal.screen[mark:].decode(errors="replace").split("\r")[:-1]):
            check(time.monotonic() < until, "l did not end the loop on the progress line")
            if select.select([terminal.master], [], [], 0.2)[0]:
                terminal.screen += os.read(terminal.master, 4096)
        terminal.type(b" ")
        terminal.wait_for("paused", 10)
        terminal.type(b"\r")
        check(wait_exit(terminal.process, "after Enter") == 0, "Enter: exit code not 0")
    finally:
        terminal.close()
    heard = player_e2e.read_capture(capture)
    # The mute may come before the first block is rendered.
    try:
        lead = song_start(heard, renders[0], first, "the loop")
    except player_e2e.Failure:
        lead = song_start(heard, renders[1], first, "the loop, muted from the start")
    song = heard[lead:]
    blocks = [bytes(song[2 * BLOCK * n:2 * BLOCK * (n + 1)]) for n in range(len(song) // (2 * BLOCK))]
    rendered = [[bytes(r[2 * BLOCK * b:2 * BLOCK * (b + 1)]) for b in range(length)] for r in renders]
    # The mute comes at some block and stays; passes jump back at the loop's
    # end until l ends the loop.
    places = {(0, first), (1, first)}
    checked = 0
    for block in blocks:
        matching = {(v, b) for v, b in places if b < length and rendered[v][b] == block}
        if not matching:
            break
        places = {(w, c) for v, b in matching for w in {v, 1} for c in ({first, end} if b + 1 == end else {b + 1})}
        checked += 1
    # Paused, the device stops within a pull or two, and may play a stale
    # one at the end: only that much may follow.
    check(len(blocks) - checked <= 2 * LAST_PULL_BLOCKS,
          f"block {checked} of the capture is not the loop's, muted or not, and {len(blocks) - checked} follow")
    check(checked > 2 * (end - first), f"only {checked} blocks heard before the silence")
    check(all(v == 1 for v, _ in places), "the mute was never heard")
    print(f"{checked} blocks of the loop, muted from some block on; {len(blocks) - checked} after the pause")


def case_errors(renderer, piece, folder):
    """One line and exit status 1 for what cannot be followed, looped or muted."""
    env = disk_env(os.path.join(folder, "never.raw"))
    for arguments, message in [
            ([piece, "--play", "--loop", "2-9"], "runs past the song's end"),
            ([piece, "--play", "--mute", "drums"], "the song has no instrument 'drums' (it has sine, pluck)"),
            (["--play", "--watch"], "--watch follows a song file")]:
        result = subprocess.run([renderer, *arguments], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                                timeout=TIMEOUT)
        lines = result.stderr.decode(errors="replace").splitlines()
        check(result.returncode == 1, f"{arguments}: exit code {result.returncode}")
        check(len(lines) == 1 and message in lines[0], f"{arguments}: said {lines}")
    check(not os.path.exists(os.path.join(folder, "never.raw")), "a refused start opened the device")


CASES = {"watch": case_watch, "loop": case_loop, "loop_change": case_loop_change, "keys": case_keys,
         "errors": case_errors}

if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        sys.exit(f"usage: {sys.argv[0]} {{{'|'.join(CASES)}}} RENDER SHORT_PIECE.song")
    case, renderer, piece = sys.argv[1:]
    try:
        with tempfile.TemporaryDirectory() as work:
            CASES[case](renderer, piece, work)
    except player_e2e.Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
    print("passed")
