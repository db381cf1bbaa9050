#!/usr/bin/env python3
"""End-to-end checks of the player: how it starts, shows its message in each
mode, stops on dismissal or on a stop request, and what it sends to the sound
device. Usage: player_e2e.py CASE PLAYER [RENDERER FIXED_CLOCK_LIBRARY [SECONDS]]"""

import array
import fcntl
import math
import os
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import wave

MESSAGE = "Playing: Ostravel - Brindlewake\n\nVisit https://quillmoor.org"
PROMPT = "Press Enter to stop"
BYTES_PER_SECOND = 176400
NO_SUCH_DRIVER = "quillmoor-no-such-driver"
NO_DEVICE_NOTICE = b"quillmoor: no sound device found; playing silently\n"
# Exits with this code when a case cannot be tried here; ctest reports it as skipped.
SKIPPED = 77
# Generous: two cores shared with other tests.
START_TIMEOUT = 60.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def player_environment(audio_driver, capture=None, display=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QUILLMOOR_DEBUG")}
    env["SDL_AUDIODRIVER"] = audio_driver
    if capture:
        env["SDL_DISKAUDIOFILE"] = capture
    if display:
        env["DISPLAY"] = display
    return env


def wait_exit(process, timeout, what):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"the player did not exit within {timeout:.0f} s {what}")


def stop_leftover(process):
    if process.poll() is None:
        process.kill()
        process.wait()


class Terminal:
    """The player on a pseudo-terminal that is its controlling terminal."""

    def __init__(self, player, env):
        self.master, slave = os.openpty()

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([player], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                        env=env, start_new_session=True, preexec_fn=take_terminal)
        os.close(slave)
        self.screen = b""

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        while text.encode() not in self.screen:
            left = deadline - time.monotonic()
            check(left > 0, f"{text!r} did not appear; the terminal shows {self.screen!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    chunk = b""
                check(chunk, f"the terminal closed before {text!r}; it shows {self.screen!r}")
                self.screen += chunk

    def type(self, keys):
        os.write(self.master, keys)

    def shown_text(self):
        return self.screen.decode(errors="replace").replace("\r\n", "\n")

    def close(self):
        stop_leftover(self.process)
        os.close(self.master)


def read_capture(path):
    with open(path, "rb") as f:
        data = f.read()
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


# --- The cases -------------------------------------------------------------

def case_eof_without_display(player):
    """Standard input at its end and no display: nothing to wait for."""
    process = subprocess.Popen([player], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=player_environment("dummy"))
    try:
        out, err = process.communicate(timeout=START_TIMEOUT)
    except subprocess.TimeoutExpired:
        stop_leftover(process)
        raise Failure("the player waited although its input was at its end")
    check(process.returncode == 0, f"exit code {process.returncode}")
    check(out == b"" and err == b"", f"the player printed {out!r} / {err!r}")


def case_no_audio_device(player):
    """No sound device: the message is still shown, dismissal still ends it."""
    terminal = Terminal(player, player_environment(NO_SUCH_DRIVER))
    try:
        terminal.wait_for(PROMPT, START_TIMEOUT)
        shown = terminal.shown_text()
        check(shown.startswith("Quillmoor\n"), f"caption missing: {shown!r}")
        check(MESSAGE in shown, f"the exact message is missing: {shown!r}")
        terminal.type(b"\r")
        code = wait_exit(terminal.process, 10, "after Enter")
        check(code == 0, f"exit code {code}")
        err = terminal.process.stderr.read()
        check(err == NO_DEVICE_NOTICE, f"the player printed on standard error: {err!r}")
    finally:
        terminal.close()


def run_on_terminal(player, env):
    """Shows the prompt, dismisses it; returns the terminal's text and standard error."""
    terminal = Terminal(player, env)
    try:
        terminal.wait_for(PROMPT, START_TIMEOUT)
        terminal.type(b"\r")
        code = wait_exit(terminal.process, 10, "after Enter")
        check(code == 0, f"exit code {code}")
        return terminal.shown_text(), terminal.process.stderr.read()
    finally:
        terminal.close()


def case_quiet(player):
    """Only the player's own words while it runs: none of the sound library's
    lines (ALSA without a sound card, SDL's disk driver), unless asked for."""
    with tempfile.TemporaryDirectory() as folder:
        capture = os.path.join(folder, "capture.raw")
        debug_env = {**player_environment("disk", capture), "QUILLMOOR_DEBUG": "1"}
        _, err = run_on_terminal(player, debug_env)
        check(b"Writing to file" in err, f"with QUILLMOOR_DEBUG=1 the disk driver's line is missing: {err!r}")
        shown, err = run_on_terminal(player, player_environment("disk", capture))
        check(err == b"", f"the disk driver's lines reached the terminal: {err!r}")
        check(shown.startswith("Quillmoor\n"), f"something came before the message: {shown!r}")

    # The ALSA driver on a machine without a sound card.
    _, err = run_on_terminal(player, {**player_environment("alsa"), "QUILLMOOR_DEBUG": "1"})
    if NO_DEVICE_NOTICE not in err or b"ALSA lib" not in err:
        print(f"skipped: the ALSA driver finds a device here or says nothing: {err!r}")
        sys.exit(SKIPPED)
    shown, err = run_on_terminal(player, player_environment("alsa"))
    check(err == NO_DEVICE_NOTICE, f"expected only the notice on standard error, got {err!r}")
    check(shown.startswith("Quillmoor\n"), f"something came before the message: {shown!r}")
    print("the sound libraries' lines appear only with QUILLMOOR_DEBUG=1")


def case_early_dismissal(player):
    """Dismissed before the first rendered block is heard: a quick, clean stop."""
    with tempfile.TemporaryDirectory() as folder:
        capture = os.path.join(folder, "capture.raw")
        terminal = Terminal(player, player_environment("disk", capture))
        try:
            terminal.wait_for(PROMPT, START_TIMEOUT)
            dismissed = time.monotonic()
            terminal.type(b"q")
            code = wait_exit(terminal.process, 10, "after q")
            took = time.monotonic() - dismissed
            check(code == 0, f"exit code {code}")
            check(took < 1.0, f"stopping took {took:.2f} s")
        finally:
            terminal.close()
        samples = read_capture(capture)
        heard_within_half_second = samples[: BYTES_PER_SECOND // 4]
        check(not any(heard_within_half_second), "sound came out within the first half second")
        print(f"stopped {took * 1000:.0f} ms after dismissal; {len(samples) * 2} bytes played")


def case_stop_requests(player):
    """Ctrl-C and termination requests stop the player in order, with code 0."""
    # Waiting for a line on a pipe: a termination request.
    process = subprocess.Popen([player], stdin=subprocess.PIPE, env=player_environment("dummy"))
    try:
        time.sleep(1.5)
        check(process.poll() is None, "the player did not wait for its line")
        process.send_signal(signal.SIGTERM)
        code = wait_exit(process, START_TIMEOUT, "after SIGTERM")
        check(code == 0, f"exit code {code} after SIGTERM")
    finally:
        stop_leftover(process)
        process.stdin.close()

    # On a terminal: Ctrl-C, and the terminal's settings come back.
    terminal = Terminal(player, player_environment("dummy"))
    try:
        terminal.wait_for(PROMPT, START_TIMEOUT)
        before = termios.tcgetattr(terminal.master)
        check(not before[3] & termios.ECHO, "keys are still echoed while the prompt is up")
        terminal.type(b"\x03")
        code = wait_exit(terminal.process, 10, "after Ctrl-C")
        check(code == 0, f"exit code {code} after Ctrl-C")
        after = termios.tcgetattr(terminal.master)
        check(after[3] & termios.ECHO and after[3] & termios.ICANON, "the terminal was left raw")
    finally:
        terminal.close()


class VirtualDisplay:
    """An Xvfb of our own on a display number it picks itself. It does not
    reset when its last client leaves: a player starting during a reset
    would find no display."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(left, 0))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                self.close()
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()

    def windows_named(self, title):
        listing = subprocess.run(["xwininfo", "-root", "-tree"], env={**os.environ, "DISPLAY": self.name},
                                 capture_output=True, text=True, timeout=20).stdout
        return [line.split()[0] for line in listing.splitlines() if f'"{title}"' in line]

    def wait_for_window(self, title, process):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            found = self.windows_named(title)
            if found:
                return found[0]
            check(process.poll() is None, f"the player ended ({process.returncode}) without a window")
            time.sleep(0.2)
        raise Failure(f"no window titled {title!r} appeared")

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env={**os.environ, "DISPLAY": self.name}, timeout=20,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        stop_leftover(self.server)


def case_window(player):
    """With a display: a real window; Return closes it; a stop request too."""
    display = VirtualDisplay()
    try:
        # Input at its end: only the window can keep the player waiting.
        env = player_environment("dummy", display=display.name)
        process = subprocess.Popen([player], stdin=subprocess.DEVNULL, env=env)
        try:
            window = display.wait_for_window("Quillmoor", process)
            code = None
            # The key can be lost while the window is still being mapped: press again.
            for _ in range(10):
                display.xdotool("windowfocus", window)
                display.xdotool("key", "Return")
                try:
                    code = process.wait(timeout=3)
                    break
                except subprocess.TimeoutExpired:
                    pass
            check(code is not None, "Return did not close the window")
            check(code == 0, f"exit code {code}")
        finally:
            stop_leftover(process)

        process = subprocess.Popen([player], stdin=subprocess.DEVNULL, env=env)
        try:
            display.wait_for_window("Quillmoor", process)
            process.send_signal(signal.SIGTERM)
            code = wait_exit(process, 10, "after SIGTERM")
            check(code == 0, f"exit code {code} after SIGTERM")
            deadline = time.monotonic() + 10
            while display.windows_named("Quillmoor") and time.monotonic() < deadline:
                time.sleep(0.2)
            check(not display.windows_named("Quillmoor"), "the window outlived the player")
        finally:
            stop_leftover(process)
    finally:
        display.close()


def case_window_unavailable(player):
    """A display that cannot be reached: the player falls back without a word,
    and says why only when asked to."""
    env = player_environment("dummy", display=":65000")
    for debug, expected in ((None, b""), ("1", b"quillmoor: no window: SDL's video did not start")):
        run_env = {**env, "QUILLMOOR_DEBUG": debug} if debug else env
        process = subprocess.run([player], stdin=subprocess.DEVNULL, capture_output=True, env=run_env,
                                 timeout=START_TIMEOUT)
        check(process.returncode == 0, f"exit code {process.returncode}")
        if expected:
            check(expected in process.stderr, f"with QUILLMOOR_DEBUG=1 no reason was given: {process.stderr!r}")
        else:
            check(process.stderr == b"", f"the player printed {process.stderr!r}")


FIXED_TICK = 12345  # what the clock held still by the fixed-clock library reads
LEAD_FRAMES = 44100 // 2
BLOCK = 512
# Silence the device may play before the song: a second's worth of blocks.
MOST_SILENT_BLOCKS = 44100 // BLOCK


def play_into_file(player, shim, capture, seconds):
    """Plays with the disk driver until `seconds` of sound reached the file,
    then sends a line. Returns the exit code and the CPU share while playing."""
    env = player_environment("disk", capture)
    env["LD_PRELOAD"] = shim
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
    process = subprocess.Popen([player], stdin=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)

    def played():
        return os.path.getsize(capture) / BYTES_PER_SECOND if os.path.exists(capture) else 0.0

    def cpu_seconds():
        with open(f"/proc/{process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    try:
        deadline = time.monotonic() + START_TIMEOUT + 2 * seconds
        first = None
        while played() < seconds:
            check(time.monotonic() < deadline, f"the device was not fed {seconds} s of sound")
            check(process.poll() is None, f"the player ended early ({process.returncode})")
            if first is None and played() >= 0.5:
                first = (time.monotonic(), cpu_seconds())
            time.sleep(0.02)
        last = (time.monotonic(), cpu_seconds())
        process.stdin.write(b"\n")
        process.stdin.flush()
        code = wait_exit(process, 10, "after the line")
    finally:
        stop_leftover(process)
        process.stdin.close()
    share = (last[1] - first[1]) / (last[0] - first[0]) if first and last[0] > first[0] else 0.0
    return code, share


def render(renderer, folder, seconds):
    wav = os.path.join(folder, "render.wav")
    subprocess.run([renderer, "-o", wav, "--seconds", str(math.ceil(seconds) + 1), "--tick", str(FIXED_TICK)],
                   check=True, timeout=600, stdout=subprocess.DEVNULL)
    with wave.open(wav, "rb") as w:
        check(w.getnchannels() == 2 and w.getsampwidth() == 2 and w.getframerate() == 44100,
              "the render is not 44.1 kHz 16-bit stereo")
        samples = array.array("h")
        samples.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def compare_with_render(heard, rendered):
    """Half a second of silence, then the render sample for sample. Returns
    the blocks that differ (a late block plays what the buffer held before)."""
    check(not any(heard[: LEAD_FRAMES * 2]), "the first half second is not silent")

    def block(samples, frame):
        return samples[frame * 2: (frame + BLOCK) * 2]

    # Blocks rendered before the synth was switched on are silence, and so is
    # what the device plays while it is open but not yet started, a pull
    # (up to eight blocks) at a time: the song begins within a second.
    start = None
    for k in range(MOST_SILENT_BLOCKS):
        frame = LEAD_FRAMES + k * BLOCK
        if block(heard, frame) == block(rendered, 0):
            start = frame
            break
        check(not any(block(heard, frame)), f"block {k} after the lead is neither silence nor the song")
    check(start is not None, f"the song does not begin within {MOST_SILENT_BLOCKS} blocks of the half second")
    # A device that is stopped plays silence until it is closed.
    end = len(heard) // 2
    while end > start and not heard[end * 2 - 2] and not heard[end * 2 - 1]:
        end -= 1
    blocks = (end - start + BLOCK - 1) // BLOCK
    check(blocks > 0 and len(rendered) // 2 >= blocks * BLOCK, "the render is shorter than what was heard")
    late = []
    for b in range(blocks):
        frames = min(BLOCK, end - (start + b * BLOCK))
        heard_block = heard[(start + b * BLOCK) * 2: (start + b * BLOCK + frames) * 2]
        if heard_block != rendered[b * BLOCK * 2: (b * BLOCK + frames) * 2]:
            late.append(b)
    return (start - LEAD_FRAMES) // BLOCK, blocks, late


def case_disk_capture(player, renderer, shim):
    """What reaches the device: half a second of silence, then the song."""
    with tempfile.TemporaryDirectory() as folder:
        capture = os.path.join(folder, "capture.raw")
        code, _ = play_into_file(player, shim, capture, 3.0)
        check(code == 0, f"exit code {code}")
        heard = read_capture(capture)
        rendered = render(renderer, folder, len(heard) / 2 / 44100)
        silent, blocks, late = compare_with_render(heard, rendered)
        print(f"song from block {silent} after the lead; {blocks} blocks compared; {len(late)} differ")
        check(not late, f"blocks {late[:10]} differ from the render")


def measure(player, renderer, shim, seconds="20"):
    """Not a test: the CPU share while playing and whether any block came late."""
    with tempfile.TemporaryDirectory() as folder:
        capture = os.path.join(folder, "capture.raw")
        code, share = play_into_file(player, shim, capture, float(seconds))
        heard = read_capture(capture)
        rendered = render(renderer, folder, len(heard) / 2 / 44100)
        silent, blocks, late = compare_with_render(heard, rendered)
        print(f"exit code {code}; CPU {share * 100:.1f} % of one core over {seconds} s; "
              f"{blocks} blocks, {len(late)} late or wrong {late[:10]}")


CASES = {
    "eof-without-display": case_eof_without_display,
    "no-audio-device": case_no_audio_device,
    "early-dismissal": case_early_dismissal,
    "quiet": case_quiet,
    "stop-requests": case_stop_requests,
    "window": case_window,
    "window-unavailable": case_window_unavailable,
    "disk-capture": case_disk_capture,
    "measure": measure,
}

if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in CASES:
        sys.exit(f"usage: {sys.argv[0]} {{{'|'.join(CASES)}}} PLAYER [RENDERER FIXED_CLOCK_LIBRARY [SECONDS]]")
    try:
        CASES[sys.argv[1]](*sys.argv[2:])
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
    print("passed")
