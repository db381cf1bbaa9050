#!/usr/bin/env python3
"""quillmoor-render --play end to end, with SDL's disk driver as the sound
device: what reaches it is half a second of silence and then the offline
render from the start block on, sample for sample; the run ends by itself
after the tail, on Enter, on a line, on Ctrl-C; errors are one line.

usage: play_test.py RENDER SHORT_PIECE.song"""

import array
import fcntl
import os
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import wave

import player_e2e

LEAD_FRAMES = player_e2e.LEAD_FRAMES
BLOCK = player_e2e.BLOCK
# Blocks of silence the device may play while it is open and waiting.
MOST_SILENT_BLOCKS = player_e2e.MOST_SILENT_BLOCKS
TICK = "7"
# Generous: two cores shared with other tests.
TIMEOUT = 120.0
check = player_e2e.check


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def row_duration(tempo):
    return f32(1.0 / f32(f32(float(tempo * 4)) * f32(0.0166666675)))


def start_block(start_time):
    """The block whose window holds the time, counted as the synth moves its
    clock: a single-precision sum of block durations."""
    duration = f32(512.0 / 44100.0)
    clock, block = 0.0, 0
    while f32(clock + duration) <= start_time:
        clock = f32(clock + duration)
        block += 1
    return block


def samples_of(data):
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def render(renderer, song, folder):
    path = os.path.join(folder, "render.wav")
    subprocess.run([renderer, song, "--tick", TICK, "-o", path], check=True, timeout=TIMEOUT)
    with wave.open(path, "rb") as w:
        return samples_of(w.readframes(w.getnframes()))


def disk_env(capture):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["SDL_AUDIODRIVER"] = "disk"
    if capture:
        env["SDL_DISKAUDIOFILE"] = capture
    return env


def at_end(folder):
    """Standard input at its end: an empty file of our own (a shared machine's
    /dev/null is not always the device it should be)."""
    path = os.path.join(folder, "empty")
    open(path, "wb").close()
    return open(path, "rb")


def play_to_end(renderer, song, start, folder):
    """Plays with standard input at its end and no terminal; returns what the device got."""
    capture = os.path.join(folder, "capture.raw")
    if os.path.exists(capture):
        os.remove(capture)
    began = time.monotonic()
    with at_end(folder) as empty:
        result = subprocess.run([renderer, song, "--play", "--from", start, "--tick", TICK], stdin=empty,
                                capture_output=True, env=disk_env(capture), timeout=TIMEOUT)
    took = time.monotonic() - began
    check(result.returncode == 0, f"--from {start}: exit code {result.returncode}: {result.stderr!r}")
    check(b"quillmoor-render" not in result.stderr, f"--from {start} printed {result.stderr!r}")
    return player_e2e.read_capture(capture), took


def check_heard(heard, rendered, block, what):
    """At least half a second of silence (a device that is open but not yet
    playing may add a few blocks of it), then the render from the block on,
    sample for sample; silence after it."""
    for late in range(MOST_SILENT_BLOCKS + 1):
        lead = 2 * (LEAD_FRAMES + late * BLOCK)
        song = heard[lead:]
        expected = rendered[2 * BLOCK * block: 2 * BLOCK * block + len(song)]
        if len(song) > 0 and song[:len(expected)] == expected:
            break
    else:
        raise player_e2e.Failure(f"{what}: after the silence the render from block {block} does not follow")
    check(not any(heard[:lead]), f"{what}: the first half second is not silent")
    compared = len(expected)
    check(not any(song[compared:]), f"{what}: sound after the end of the render")
    # What the render still holds after what was heard is silence: the tail was played out.
    check(not any(rendered[2 * BLOCK * block + compared:]), f"{what}: stopped before the tail was over")
    check(any(song), f"{what}: nothing but silence was heard")


def case_disk(renderer, piece, folder):
    rendered = render(renderer, piece, folder)
    rows = row_duration(137)
    heard, took = play_to_end(renderer, piece, "2", folder)
    check_heard(heard, rendered, start_block(f32(32.0 * rows)), "bar 2 of the source")
    print(f"from bar 2: {len(heard) // 2 / 44100:.2f} s reached the device in {took:.1f} s")

    image = os.path.join(folder, "short.bin")
    subprocess.run([renderer, piece, "--save-image", image], check=True, timeout=TIMEOUT)
    heard, took = play_to_end(renderer, image, "0:05.2", folder)
    check_heard(heard, rendered, start_block(f32(5.2)), "0:05.2 of the image")


class Terminal(player_e2e.Terminal):
    """The render tool with its arguments on a pseudo-terminal that is its
    controlling terminal; standard error shows there too."""

    def __init__(self, arguments, env):
        self.master, slave = os.openpty()

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(arguments, stdin=slave, stdout=slave, stderr=slave, env=env,
                                        start_new_session=True, preexec_fn=take_terminal)
        os.close(slave)
        self.screen = b""


def wait_exit(process, what):
    try:
        return process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise player_e2e.Failure(f"did not stop within 10 s {what}")


def case_keys(renderer, folder):
    """The embedded piece from bar 32 on a terminal: a progress line, Enter stops it."""
    terminal = Terminal([renderer, "--play", "--from", "32"], disk_env(os.path.join(folder, "keys.raw")))
    try:
        terminal.wait_for("bar 32 of 4/4 beat 1", TIMEOUT)
        terminal.wait_for(" dB", 10)
        before = termios.tcgetattr(terminal.master)
        check(not before[3] & termios.ECHO, "keys are echoed onto the progress line")
        terminal.type(b"\r")
        check(wait_exit(terminal.process, "after Enter") == 0, "Enter: exit code not 0")
        after = termios.tcgetattr(terminal.master)
        check(after[3] & termios.ECHO and after[3] & termios.ICANON, "the terminal was left in key mode")
    finally:
        terminal.close()

    # No terminal: a line on standard input stops it, and so does Ctrl-C.
    for stop in ("line", "interrupt"):
        process = subprocess.Popen([renderer, "--play", "--from", "32"], stdin=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=disk_env(os.path.join(folder, "pipe.raw")))
        try:
            time.sleep(3)
            check(process.poll() is None, f"{stop}: stopped before it was asked to ({process.returncode})")
            if stop == "line":
                process.stdin.write(b"\n")
                process.stdin.flush()
            else:
                process.send_signal(signal.SIGINT)
            code = wait_exit(process, f"after the {stop}")
            check(code == 0, f"{stop}: exit code {code}: {process.stderr.read()[-300:]!r}")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stdin.close()


def case_errors(renderer, piece, folder):
    """One line and exit 1 for a source with a fault, a start beyond the end and no device."""
    env = disk_env(os.path.join(folder, "never.raw"))
    broken = os.path.join(folder, "broken.song")
    with open(broken, "w") as f:
        f.write("tempo 120\nwhat is this\n")
    for arguments, environment, message in [
            ([broken, "--play"], env, "broken.song:2:1: "),
            ([piece, "--play", "--from", "5"], env, "lies beyond the song's end"),
            ([piece, "--play", "--from", "1:00"], env, "lies beyond the song's end"),
            ([piece, "--play"], {**env, "SDL_AUDIODRIVER": "quillmoor-no-such-driver"}, "no sound device")]:
        with at_end(folder) as empty:
            result = subprocess.run([renderer, *arguments], stdin=empty, capture_output=True, env=environment,
                                    timeout=TIMEOUT)
        lines = result.stderr.decode(errors="replace").splitlines()
        check(result.returncode == 1, f"{arguments}: exit code {result.returncode}")
        check(len(lines) == 1 and message in lines[0], f"{arguments}: said {lines}")
    check(not os.path.exists(os.path.join(folder, "never.raw")), "a refused start opened the device")


CASES = {"disk": case_disk, "keys": case_keys, "errors": case_errors}

if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        sys.exit(f"usage: {sys.argv[0]} {{{'|'.join(CASES)}}} RENDER SHORT_PIECE.song")
    case, renderer, piece = sys.argv[1:]
    try:
        with tempfile.TemporaryDirectory() as work:
            if case == "keys":
                case_keys(renderer, work)
            else:
                CASES[case](renderer, piece, work)
    except player_e2e.Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
    print("passed")
