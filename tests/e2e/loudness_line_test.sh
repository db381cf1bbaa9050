#!/usr/bin/env bash
# Each source with "loudness -16" in front compiles to an image whose render
# at ticks 1 and 1000 measures within 0.5 LU of -16 LUFS, at or under the
# -1 dBTP ceiling, as quillmoor-render reports it.
set -eu
songc=$1
render=$2
tree=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
if ! "$render" --seconds 0.1 -o "$work/probe.wav" 2>&1 | grep -q LUFS; then
    echo "the render gives no loudness figures (no libebur128): nothing to check"
    exit 0
fi
for source in song/piece/brindlewake.song tests/render/short_piece.song tests/plugin/sounds/unison_filtered.song; do
    name=$(basename "$source" .song)
    # These sources read no MIDI files or presets, so they compile from anywhere.
    aimed=$work/$name.song
    { echo "loudness -16 peak -1"; cat "$tree/$source"; } >"$aimed"
    "$songc" "$aimed" -o "$work/$name.bin" 2>"$work/compile.txt" || { cat "$work/compile.txt"; fail "$source"; }
    grep "loudness:" "$work/compile.txt"
    for tick in 1 1000; do
        out=$work/$name.wav
        "$render" "$work/$name.bin" --tick "$tick" -o "$out" 2>"$work/render.txt"
        line=$(grep "^wrote $out: " "$work/render.txt")
        lufs=$(echo "$line" | sed -n 's|.*, \(-\{0,1\}[0-9.]*\) LUFS, .*|\1|p')
        peak=$(echo "$line" | sed -n 's|.*, \(-\{0,1\}[0-9.]*\) dBTP$|\1|p')
        [ -n "$lufs" ] && [ -n "$peak" ] || fail "$source tick $tick: $line"
        awk -v l="$lufs" -v p="$peak" 'BEGIN { exit !(l >= -16.5 && l <= -15.5 && p <= -1.0) }' ||
            fail "$source tick $tick: $lufs LUFS, $peak dBTP"
        echo "$source tick $tick: $lufs LUFS, $peak dBTP"
    done
done
