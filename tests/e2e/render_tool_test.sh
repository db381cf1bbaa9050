#!/usr/bin/env bash
# The render tool end to end: deterministic renders, lengths, formats,
# stems, and a table of malformed song files that must be refused cleanly.
set -u
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- determinism and length -------------------------------------------------
"$render" --tick 7 --blocks 40 -o "$work/a.wav" || fail "render a"
"$render" --tick 7 --blocks 40 -o "$work/b.wav" || fail "render b"
cmp -s "$work/a.wav" "$work/b.wav" || fail "--tick renders differ"
size=$(stat -c %s "$work/a.wav")
[ "$size" -eq $((44 + 40 * 2048)) ] || fail "40 blocks gave $size bytes"
"$render" --tick 7 --blocks 40 --raw -o - > "$work/a.raw" || fail "raw to stdout"
cmp -s <(tail -c +45 "$work/a.wav") "$work/a.raw" || fail "raw differs from the WAV's data"
[ "$(head -c 4 "$work/a.wav")" = RIFF ] || fail "no RIFF header"
"$render" --tick 7 --seconds 1 -o "$work/s.wav" || fail "seconds"
[ "$(stat -c %s "$work/s.wav")" -eq $((44 + 87 * 2048)) ] || fail "--seconds 1 is not 87 blocks"

# --- the image round trip, info, stems ----------------------------------------
"$render" --save-image "$work/song.bin" || fail "save-image"
"$render" "$work/song.bin" --tick 7 --blocks 40 || fail "render a saved image"
cmp -s "$work/song.wav" "$work/a.wav" || fail "the saved image renders differently"
"$render" --info | grep -q '^instruments:' || fail "--info"
"$render" --tick 7 --blocks 40 --stems "$work/stems" -o "$work/c.wav" || fail "stems"
[ -f "$work/stems/00.wav" ] || fail "no stem 00"
"$render" --help | grep -q -- '--stems' || fail "--help"

# --- bad usage: exit 2 with the usage line ------------------------------------
for args in "--blocks" "--blocks x" "--seconds -1" "--tick 99999999999" "--bogus" \
            "--seconds 1 --blocks 2" "a.bin b.bin"; do
  # shellcheck disable=SC2086
  "$render" $args -o "$work/never.wav" > /dev/null 2> "$work/err"
  code=$?
  [ $code -eq 2 ] || fail "'$args' exited $code, not 2"
  grep -q '^usage:' "$work/err" || fail "'$args' printed no usage line"
done

# --- malformed song files: exit 1, one clear line, no output --------------------
head -c 100 "$work/song.bin" > "$work/truncated.bin"
printf '\x21\x00\x78\x00' > "$work/many.bin"
printf '\x01' > "$work/tiny.bin"
: > "$work/empty.bin"
printf '\x02\x00\x78\x00\x05' > "$work/header.bin"
cases="truncated.bin:truncated: the header promises
many.bin:too many instruments: 33
tiny.bin:truncated: the header needs 4 bytes
empty.bin:truncated: the header needs 4 bytes
header.bin:truncated: the header needs 8 bytes
missing.bin:No such file or directory"
while IFS=: read -r file message; do
  echo keep > "$work/out.wav"
  "$render" "$work/$file" -o "$work/out.wav" 2> "$work/err"
  code=$?
  [ $code -eq 1 ] || fail "$file exited $code, not 1"
  grep -q "$file: $message" "$work/err" || fail "$file: message was: $(cat "$work/err")"
  [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$file: more than one line on stderr"
  [ "$(cat "$work/out.wav")" = keep ] || fail "$file: the existing output was touched"
  ls "$work" | grep -q partial && fail "$file: a partial file was left behind"
done <<< "$cases"

# Trailing bytes and odd tags load, with warnings.
cp "$work/song.bin" "$work/trailing.bin"; printf 'xyz' >> "$work/trailing.bin"
"$render" "$work/trailing.bin" --tick 7 --blocks 40 -o "$work/t.wav" 2> "$work/err" || fail "trailing bytes refused"
grep -q 'warning: 3 byte(s) after the end tag' "$work/err" || fail "no trailing-bytes warning"
cmp -s "$work/t.wav" "$work/a.wav" || fail "trailing bytes changed the sound"

# An unwritable output fails with status 1 and leaves nothing behind.
"$render" --blocks 4 -o "$work/no/such/dir/x.wav" 2> "$work/err"
[ $? -eq 1 ] || fail "unwritable output did not exit 1"

[ $failures -eq 0 ] && echo "render tool: all checks passed"
exit $failures
