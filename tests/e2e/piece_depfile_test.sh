#!/usr/bin/env bash
# Arguments: the source folder, a work folder (made anew), the piece compiler.
set -u
source_dir=$1
work=$2
songc=$3
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
# theme.mid from a one-note source; the piece takes its track 1.
theme() {
    printf 'tempo 120\ninstrument a from init\npattern p 16\n  play %s:4\nsection s 1\n  a: p\n' "$1" >theme.song
    "$songc" theme.song -o theme.bin --export-midi theme.mid || fail "theme.mid from $1"
}
theme C4
printf 'tempo 120\ninstrument lead from init\nmidi "theme.mid" track 1 -> lead\nsection s 1\n' >piece.song

"$songc" piece.song -o piece.bin --depfile piece.d || fail "songc --depfile"
grep -q "^piece.bin: piece.song" piece.d && grep -q "theme.mid" piece.d || fail "the depfile: $(cat piece.d)"

cmake -S "$source_dir" -B build -DQUILLMOOR_PIECE="$work/piece.song" -DQUILLMOOR_SONGC="$songc" \
      -DCMAKE_BUILD_TYPE=Release >configure.log 2>&1 || { cat configure.log; fail "configure"; }
generated=build/generated/embedded_song.cpp
build() { cmake --build build --target quillmoor_piece >>build.log 2>&1 || { cat build.log; fail "build"; }; }
build
first=$(sha256sum <"$generated")
sleep 1
build
[ "$(sha256sum <"$generated")" = "$first" ] || fail "a build with nothing changed compiled the piece again"
before=$(stat -c %Y "$generated")
build
[ "$(stat -c %Y "$generated")" = "$before" ] || fail "a build with nothing changed rewrote the piece"
theme D4
build
[ "$(sha256sum <"$generated")" != "$first" ] || fail "an edited MIDI file did not rebuild the piece"
echo "passed"
