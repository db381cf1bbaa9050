#!/usr/bin/env bash
# The render tool end to end: deterministic renders, lengths, formats,
# stems, and a table of malformed song files that must be refused cleanly.
set -u
render=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
songc=${2:-}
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
# A source names its instruments, and its stems are named after them.
printf 'tempo 120\ninstrument lead from init\ninstrument bass_2 from init\n' >"$work/named.song"
"$render" "$work/named.song" --blocks 4 --stems "$work/named" -o "$work/named.wav" 2>/dev/null || fail "stems of a source"
[ -f "$work/named/00-lead.wav" ] && [ -f "$work/named/01-bass_2.wav" ] || fail "stems of a source: $(ls "$work/named")"
"$render" --help | grep -q -- '--stems' || fail "--help"

# --- the closing line: length, peak, clipping, loudness; one per stem ---------
"$render" --tick 7 --blocks 40 --stems "$work/stems2" -o "$work/d.wav" 2> "$work/err" || fail "summary render"
grep -Eq "^wrote $work/d.wav: 0:00\.4, peak -?[0-9.]+ dBFS, 0 clipped" "$work/err" || fail "no closing line: $(cat "$work/err")"
# The stems end with one table: a heading, then each stem's loudness, peak and share.
grep -q "^wrote [0-9]* stems in $work/stems2:" "$work/err" || fail "no stem table: $(cat "$work/err")"
# Windows ends its lines with CR LF.
tr -d '\r' <"$work/err" | grep -Eq '^00\.wav +(-?[0-9.]+ LUFS|-inf LUFS|-) +-?[0-9.inf]+ dBFS +[0-9.]+ %$' ||
    fail "no row for stem 00: $(cat "$work/err")"
"$render" --tick 7 --blocks 40 --quiet -o "$work/e.wav" 2> "$work/err" || fail "quiet render"
[ ! -s "$work/err" ] || fail "--quiet still wrote: $(cat "$work/err")"
cmp -s "$work/a.wav" "$work/e.wav" || fail "the closing line changed the sound"
# An instrument far too loud: the mix clips, and the warning counts the
# samples as the mix analysis does and names the instrument (the source
# names it), also under --quiet.
sed 's/^  VOLUME = 40$/  VOLUME = 100/' "$(dirname "$0")/../render/short_piece.song" > "$work/loud.song"
"$render" "$work/loud.song" --tick 7 --seconds 4 -o "$work/loud.wav" 2> "$work/err" || fail "loud render"
tr -d '\r' <"$work/err" |
    grep -Eq "^warning: [0-9]+ samples clipped \([0-9.]+ %\); the loudest instrument where they clip is 1 \(pluck\)$" ||
    fail "no clipping warning: $(cat "$work/err")"
clipped=$(sed -n 's/^warning: \([0-9]*\) samples clipped.*/\1/p' "$work/err")
"$render" "$work/loud.song" --save-image "$work/loud.bin" 2>/dev/null || fail "loud image"
analysed=$(python3 "$(dirname "$0")/../../tools/analyse_mix.py" "$work/loud.bin" "$work/loud.wav" |
           sed -n 's/^clipped samples: \([0-9]*\) of.*/\1/p')
[ -n "$clipped" ] && [ "$clipped" = "$analysed" ] || fail "the render counts $clipped clipped samples, the analysis '$analysed'"
"$render" "$work/loud.song" --tick 7 --seconds 4 --quiet -o "$work/loud_quiet.wav" 2> "$work/err" || fail "loud quiet render"
grep -q "^warning: $clipped samples clipped" "$work/err" || fail "--quiet hid the clipping: $(cat "$work/err")"
# The analysis reads a source's named stems.
"$render" "$work/loud.song" --tick 7 --seconds 4 --stems "$work/loud_stems" -o "$work/loud2.wav" 2>/dev/null ||
    fail "loud stems"
python3 "$(dirname "$0")/../../tools/analyse_mix.py" "$work/loud.bin" "$work/loud2.wav" "$work/loud_stems" \
    > "$work/analysis" 2>&1 || fail "the analysis of named stems: $(cat "$work/analysis")"
grep -q "01-pluck.wav" "$work/analysis" || fail "the analysis names no stem: $(cat "$work/analysis")"

# --- a source with "from preset" renders as its compiled image does ---------
if [ -n "$songc" ]; then
    mkdir -p "$work/presets"
    "$songc" --lv2-presets "$(dirname "$0")/../render/short_piece.song" "$work/presets/short.lv2" >/dev/null ||
        fail "preset bundle"
    printf 'title "p"\ntempo 120\ninstrument lead from preset "short.lv2/pluck.ttl"\npattern p 16\n  play C4:4/4@100\nsection a 2\n  lead: p\n' \
        > "$work/presets/preset.song"
    # Where the build has lilv both programs read the preset; elsewhere both refuse it in one line.
    if "$songc" "$work/presets/preset.song" -o "$work/presets/preset.bin" 2> "$work/err"; then
        "$render" "$work/presets/preset.bin" --tick 7 --quiet -o "$work/presets/image.wav" || fail "render its image"
        "$render" "$work/presets/preset.song" --tick 7 --quiet -o "$work/presets/source.wav" 2> "$work/err" ||
            fail "a preset source: $(cat "$work/err")"
        cmp -s "$work/presets/image.wav" "$work/presets/source.wav" || fail "a preset source renders unlike its image"
    else
        grep -q "this build reads no LV2 presets" "$work/err" || fail "compile a preset source: $(cat "$work/err")"
        "$render" "$work/presets/preset.song" -o "$work/presets/source.wav" 2> "$work/err" && fail "no lilv, yet read"
        [ "$(wc -l < "$work/err")" -eq 1 ] || fail "the refusal is not one line: $(cat "$work/err")"
    fi
fi

# --- bad usage: exit 2 with the usage line ------------------------------------
for args in "--blocks" "--blocks x" "--seconds -1" "--tick 99999999999" "--bogus" \
            "--seconds 1 --blocks 2" "a.bin b.bin"; do
  # shellcheck disable=SC2086
  "$render" $args -o "$work/never.wav" > /dev/null 2> "$work/err"
  code=$?
  [ $code -eq 2 ] || fail "'$args' exited $code, not 2"
  grep -q '^usage:' "$work/err" || fail "'$args' printed no usage line"
done

# Numbers are plain decimal, the whole string; times may have a fraction.
for value in "0x10" " 1" "1 " "1e2" "inf" "+1" "1.2.3" "." ""; do
  for option in --seconds --blocks; do
    "$render" $option "$value" -o "$work/never.wav" > /dev/null 2> "$work/err"
    [ $? -eq 2 ] || fail "$option '$value' was not refused"
  done
done
"$render" --blocks 2.5 -o "$work/never.wav" 2> /dev/null && fail "--blocks 2.5 was taken"
[ -e "$work/never.wav" ] && fail "a refused command line wrote its output"
"$render" --tick 7 --seconds 2.5 -o "$work/frac.wav" || fail "--seconds 2.5"
[ "$(stat -c %s "$work/frac.wav")" -eq $((44 + 216 * 2048)) ] || fail "--seconds 2.5 is not 216 blocks"
"$render" --tick 007 --blocks 040 -o "$work/zeros.wav" || fail "leading zeros"
cmp -s "$work/zeros.wav" "$work/a.wav" || fail "--tick 007 --blocks 040 differs from 7 and 40"

# -- ends the options: a song whose name starts with a dash.
cp "$work/song.bin" "$work/-x.bin"
(cd "$work" && "$render" --tick 7 --blocks 40 -o dash.wav -- -x.bin) || fail "-- -x.bin"
cmp -s "$work/dash.wav" "$work/a.wav" || fail "the song after -- rendered differently"

# A directory is named as one, as the song and as the output.
"$render" "$work" -o "$work/never.wav" 2> "$work/err"
[ $? -eq 1 ] && grep -q ': is a directory' "$work/err" || fail "a directory as the song: $(cat "$work/err")"
mkdir -p "$work/folder.wav"
"$render" --blocks 2 -o "$work/folder.wav" 2> "$work/err"
[ $? -eq 1 ] && grep -q 'folder.wav: is a directory' "$work/err" || fail "a directory as -o: $(cat "$work/err")"

# --- lengths ------------------------------------------------------------------
# One event at row 65535 at tempo 1: the default length would be 273 hours.
{ printf '\x01\x00\x01\x00\x01\x00INST'; head -c 110 /dev/zero; printf 'SONG\xff\xff\x3c\x64ENDS'; } > "$work/slow.bin"
[ "$(stat -c %s "$work/slow.bin")" -eq 132 ] || fail "the slow song is not 132 bytes"
timeout 60 "$render" "$work/slow.bin" -o "$work/slow.wav" 2> "$work/err"
[ $? -eq 1 ] || fail "a 273-hour default render was not refused"
grep -q '273:03:55 (983035 s).*give --seconds or --blocks' "$work/err" || fail "the long song said: $(cat "$work/err")"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "the long song: more than one line"
[ -e "$work/slow.wav" ] && fail "the refused render left an output"
"$render" "$work/slow.bin" --seconds 1 -o "$work/slow.wav" || fail "an explicit length was not obeyed"
[ "$(stat -c %s "$work/slow.wav")" -eq $((44 + 87 * 2048)) ] || fail "the slow song's --seconds 1 is not 87 blocks"
# A WAV file's sizes are 32-bit: 2,097,152 blocks are one byte pair too many.
for length in "--blocks 2097152" "--seconds 30000"; do
  # shellcheck disable=SC2086
  timeout 60 "$render" $length -o "$work/huge.wav" 2> "$work/err"
  [ $? -eq 1 ] || fail "$length as WAV was not refused"
  grep -q 'more than a WAV file can hold (4 GiB); use --raw' "$work/err" || fail "$length said: $(cat "$work/err")"
  [ -e "$work/huge.wav" ] && fail "$length: the refused WAV was written"
done
timeout 60 "$render" --blocks 2097152 -o - 2> "$work/err" | head -c 100 > "$work/huge.head"
[ -s "$work/huge.head" ] && fail "a WAV too large for its header went to standard output"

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
