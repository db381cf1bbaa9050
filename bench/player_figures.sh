#!/usr/bin/env bash
# The player's processor time while it plays, thread by thread:
#   bash bench/player_figures.sh [PLAYER] [SECONDS] [RUNS]
# PLAYER is a Release build of the player (default: build/app/quillmoor),
# SECONDS how long each run plays (default 60), RUNS how many runs (default 3).
# Each run plays on SDL's disk driver (the sound goes to a file) with no
# terminal and no display, so the player waits for a line on its input; the
# threads are read from /proc just before that line is sent. Per run it prints
# the whole process's user and system seconds (/usr/bin/time, start-up and
# shut-down included), its share of one core, its wake-ups (voluntary context
# switches), and for each thread its processor seconds and wake-ups; at the
# end the medians. Processor time moves far less with the machine's load than
# wall time does; compare builds in alternation all the same.
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 0
fi
player=${1:-build/app/quillmoor}
seconds=${2:-60}
runs=${3:-3}
case "$seconds$runs" in *[!0-9]*|'') echo "player_figures.sh: SECONDS and RUNS are whole numbers" >&2; exit 2 ;; esac
[ "$runs" -ge 1 ] || { echo "player_figures.sh: RUNS is at least 1" >&2; exit 2; }
[ -x "$player" ] || { echo "player_figures.sh: $player is missing: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "player_figures.sh: /usr/bin/time is missing (Debian package: time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT

# One line per thread: name, processor seconds (from schedstat, in
# nanoseconds), voluntary and involuntary context switches.
threads_of() {
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    local tid=${task##*/} name runtime voluntary involuntary
    name=$(cat "$task/comm")
    [ "$tid" = "$pid" ] && name="main"
    read -r runtime _ < "$task/schedstat"
    voluntary=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")
    involuntary=$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$task/status")
    echo "$name $runtime $voluntary $involuntary"
  done
}

for run in $(seq 1 "$runs"); do
  rm -f "$work/in" "$work/out.raw" "$work/time"
  mkfifo "$work/in"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" DISPLAY= WAYLAND_DISPLAY= \
    /usr/bin/time -f "%U %S %e %w %c" -o "$work/time" "$player" < "$work/in" > /dev/null 2>&1 &
  timer=$!
  exec 3> "$work/in"
  sleep "$seconds"
  pid=$(pgrep -P "$timer" | head -n 1)
  threads_of "$pid" > "$work/threads"
  echo >&3
  exec 3>&-
  wait "$timer" || true
  read -r user system elapsed voluntary involuntary < "$work/time"
  # The render thread is the one that is neither the main thread nor SDL's.
  awk -v u="$user" -v s="$system" -v e="$elapsed" -v w="$voluntary" '
    { name = $1; if (name != "main" && name !~ /^SDL/) name = "render"
      if (name ~ /^SDL/) name = "sdl"
      seconds[name] += $2 / 1e9; wakes[name] += $3 }
    END { printf "%.2f %.2f %.1f %.2f %d %.3f %d %.3f %d %.3f %d\n", u, s, e, 100 * (u + s) / e, w,
                 seconds["render"], wakes["render"], seconds["sdl"], wakes["sdl"], seconds["main"], wakes["main"] }
  ' "$work/threads" >> "$work/runs"
  tail -n 1 "$work/runs" | awk -v run="$run" '{
    printf "run %d: %s s user + %s s system in %s s: %s %% of one core, %s wake-ups", run, $1, $2, $3, $4, $5
    printf " (render thread %s s, %s; SDL audio thread %s s, %s; main thread %s s, %s)\n", $6, $7, $8, $9, $10, $11 }'
done

# The median of every column across the runs.
awk '
  { for (c = 1; c <= NF; ++c) value[c, NR] = $c; columns = NF }
  END {
    middle = int((NR + 1) / 2)
    for (c = 1; c <= columns; ++c) {
      # Insertion sort: a handful of runs, and mawk has no sort of its own.
      for (i = 1; i <= NR; ++i) {
        v = value[c, i] + 0
        for (j = i - 1; j >= 1 && sorted[j] > v; --j) sorted[j + 1] = sorted[j]
        sorted[j + 1] = v
      }
      median[c] = sorted[middle]
    }
    printf "median of %d runs: %s s user + %s s system in %s s: %s %% of one core, %s wake-ups", NR,
           median[1], median[2], median[3], median[4], median[5]
    printf " (render thread %s s, %s; SDL audio thread %s s, %s; main thread %s s, %s)\n",
           median[6], median[7], median[8], median[9], median[10], median[11]
  }' "$work/runs"
