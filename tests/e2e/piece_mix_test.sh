#!/usr/bin/env bash
# The embedded piece rendered in full, with its stems, and measured: clipped
# samples, loudness, DC offset, silent gaps and each instrument's level. The
# piece is mastered to clip nowhere with a true peak under -1 dBTP at three
# clock ticks, and the render's own loudness figure agrees with ffmpeg's
# EBU R 128 meter where ffmpeg is installed.
set -eu
render=$1
analyse=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$render" --save-image "$work/piece.bin"
"$render" --tick 1000 --stems "$work/stems" -o "$work/piece.wav" 2>"$work/summary.txt"
cat "$work/summary.txt"
python3 "$analyse" "$work/piece.bin" "$work/piece.wav" "$work/stems" --check

# "wrote FILE: 2:56.7, peak -1.8 dBFS, 0 clipped, -15.6 LUFS, -1.6 dBTP"
figure() { sed -n "s|^wrote $1: .* \(-\{0,1\}[0-9.inf]*\) $2.*|\1|p" "$3"; }
for tick in 1 1000 4242; do
    out=$work/piece_$tick.wav
    "$render" --tick "$tick" -o "$out" 2>"$work/tick.txt"
    grep -q "^wrote $out: .*, 0 clipped," "$work/tick.txt" || { cat "$work/tick.txt"; fail "tick $tick clips"; }
    peak=$(sed -n "s|^wrote $out: .*, \(-\{0,1\}[0-9.]*\) dBTP\$|\1|p" "$work/tick.txt")
    [ -n "$peak" ] || { cat "$work/tick.txt"; fail "tick $tick: no true peak in the summary"; }
    awk -v p="$peak" 'BEGIN { exit !(p <= -1.0) }' || fail "tick $tick: true peak $peak dBTP over -1.0"
    echo "tick $tick: 0 clipped, true peak $peak dBTP"
done

if command -v ffmpeg >/dev/null; then
    ours=$(sed -n "s|^wrote $work/piece.wav: .*, \(-[0-9.]*\) LUFS,.*|\1|p" "$work/summary.txt")
    theirs=$(ffmpeg -nostdin -hide_banner -nostats -i "$work/piece.wav" -af ebur128 -f null - 2>&1 |
             sed -n 's|^ *I: *\(-[0-9.]*\) LUFS$|\1|p' | tail -1)
    [ -n "$ours" ] && [ -n "$theirs" ] || fail "no loudness figure (render: '$ours', ffmpeg: '$theirs')"
    awk -v a="$ours" -v b="$theirs" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.1) }' ||
        fail "the render says $ours LUFS, ffmpeg $theirs LUFS"
    echo "integrated loudness: $ours LUFS (ffmpeg: $theirs LUFS)"
else
    echo "ffmpeg not found: the loudness figure is not compared"
fi
