#!/usr/bin/env bash
# The embedded piece rendered in full, with its stems, and measured: clipped
# samples, loudness, DC offset, silent gaps and each instrument's level.
set -eu
render=$1
analyse=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" --save-image "$work/piece.bin"
"$render" --tick 1000 --stems "$work/stems" -o "$work/piece.wav"
python3 "$analyse" "$work/piece.bin" "$work/piece.wav" "$work/stems" --check
