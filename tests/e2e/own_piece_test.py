#!/usr/bin/env python3
"""A player built with QUILLMOOR_PIECE: its render tool's default song is the
piece's image, its message box names the piece's title (the "Visit" line
stays), and what it plays is that song sample for sample.

usage: own_piece_test.py PLAYER RENDER SONGC PIECE.song FIXED_CLOCK_LIBRARY"""

import os
import subprocess
import sys
import tempfile

import player_e2e

TITLE = "Dusk's Test Card - Four Bars"
MESSAGE = f"Playing: {TITLE}\n\nVisit https://quillmoor.org"
check = player_e2e.check


def case_embedded_image(renderer, songc, piece, folder):
    compiled, embedded = os.path.join(folder, "compiled.bin"), os.path.join(folder, "embedded.bin")
    subprocess.run([songc, piece, "-o", compiled], check=True, timeout=60)
    subprocess.run([renderer, "--save-image", embedded], check=True, timeout=60)
    with open(compiled, "rb") as a, open(embedded, "rb") as b:
        check(a.read() == b.read(), "the render tool's default song is not the piece")


def case_message(player):
    out = subprocess.run([player, "--help"], capture_output=True, text=True, timeout=60).stdout
    check(f'Plays "{TITLE}"' in out, f"--help does not name the piece: {out!r}")
    terminal = player_e2e.Terminal(player, player_e2e.player_environment("dummy"))
    try:
        terminal.wait_for(player_e2e.PROMPT, player_e2e.START_TIMEOUT)
        shown = terminal.shown_text()
        check(shown.startswith("Quillmoor\n"), f"caption missing: {shown!r}")
        check(MESSAGE in shown, f"the message is not {MESSAGE!r}: {shown!r}")
        terminal.type(b"\r")
        check(player_e2e.wait_exit(terminal.process, 10, "after Enter") == 0, "exit code not 0")
    finally:
        terminal.close()


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    player, renderer, songc, piece, shim = sys.argv[1:]
    try:
        with tempfile.TemporaryDirectory() as work:
            case_embedded_image(renderer, songc, piece, work)
        case_message(player)
        player_e2e.case_disk_capture(player, renderer, shim)
    except player_e2e.Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
    print("passed")
