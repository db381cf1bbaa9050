#!/usr/bin/env bash
# The engine's speed figures, as docs/performance.md's table gives them:
#   bash bench/figures.sh [BUILD_DIR] [RUNS]
# BUILD_DIR is a Release build (default: build); RUNS renders per median
# (default 5). Wall-clock figures move with whatever else the machine runs:
# run it on a quiet machine, or compare builds in alternation.
set -euo pipefail
build=${1:-build}
runs=${2:-5}
figures=$build/bench/figures/quillmoor-figures
render=$build/tools/render/quillmoor-render
player=$build/app/quillmoor
for program in "$figures" "$render"; do
  [ -x "$program" ] || { echo "figures.sh: $program is missing: build $build first" >&2; exit 1; }
done

echo "== the piece, one thread"
"$figures" --song piece --threads 1 --runs "$runs"
echo "== the piece, two threads"
"$figures" --song piece --threads 2 --runs "$runs"
echo "== the voicemark song, one thread (30 s of sound per run)"
"$figures" --song voicemark --threads 1 --runs 3
echo "== the voicemark song, two threads"
"$figures" --song voicemark --threads 2 --runs 3
echo "== peak memory of the render tool on the piece (the default thread count)"
/usr/bin/time -f "peak resident memory: %M KiB" "$render" --tick 1000 --bench 2>&1 | tail -n 1

if [ -x "$player" ]; then
  echo "== the player: processor time over 60 s on SDL's disk driver"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Without a terminal or a display the player plays until a line arrives.
  (sleep 60; echo) | SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" DISPLAY= WAYLAND_DISPLAY= \
    /usr/bin/time -f "%U %S %e" -o "$work/time" "$player" > /dev/null 2>&1 || true
  read -r user system elapsed < "$work/time"
  awk -v u="$user" -v s="$system" -v e="$elapsed" \
    'BEGIN { printf "player: %.2f s user + %.2f s system in %.1f s: %.2f %% of one core\n", u, s, e, 100 * (u + s) / e }'
  echo "   (thread by thread, with wake-ups: bash bench/player_figures.sh $player 60 3)"
fi
pace=$build/bench/figures/quillmoor-player-pace
if [ -x "$pace" ]; then
  echo "== rendering alone, the first 60 s of the piece: at the player's pace (eight blocks per"
  echo "   wake-up, as the device pulls them) and without pauses"
  "$pace" --seconds 60 --burst 8 --runs 1 | tail -n 1
  "$pace" --seconds 60 --burst 0 --runs 3 | tail -n 1
fi
live=$build/bench/figures/quillmoor-live-figures
if [ -x "$live" ]; then
  echo "== the live loop: a start at a bar against a switch ready there (one or every instrument changed)"
  "$live" --runs 1
fi
