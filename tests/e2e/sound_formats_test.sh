#!/usr/bin/env bash
# Float WAV and FLAC renders carry the samples of the 16-bit render; the
# format follows the output's name.
# Arguments: quillmoor-render, sound_file_samples, python3, float_wav_check.py.
set -u
render=$1
samples=$2
python=$3
check=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$render" --tick 5 --seconds 8 -o "$work/a.wav" || fail "16-bit render"
"$render" --tick 5 --seconds 8 --raw -o "$work/a.raw" || fail "raw render"
"$render" --tick 5 --seconds 8 --float -o "$work/f.wav" || fail "float render"
"$render" --tick 5 --seconds 8 -o "$work/a.flac" || fail "FLAC render"
"$python" "$check" "$work/f.wav" "$work/a.wav" || fail "float samples"
[ "$(head -c 4 "$work/a.flac")" = fLaC ] || fail "a.flac is not FLAC"
"$samples" "$work/a.flac" > "$work/flac.raw" || fail "FLAC decode"
cmp -s "$work/flac.raw" "$work/a.raw" || fail "FLAC samples differ from the raw render"
"$render" --tick 5 --seconds 8 -o "$work/b.raw" && cmp -s "$work/b.raw" "$work/a.raw" || fail "OUT.raw is not raw"

# The file rules hold for the library's formats: a full disk leaves the old file.
for out in f.wav a.flac; do
  cp "$work/$out" "$work/keep"
  flag=; [ "$out" = f.wav ] && flag=--float
  (ulimit -f 64; "$render" --tick 6 --seconds 8 $flag -o "$work/$out") 2> "$work/err"
  [ $? -eq 1 ] || fail "$out over the file size limit did not exit 1"
  grep -q "$out: write failed" "$work/err" || fail "$out over the file size limit said: $(cat "$work/err")"
  cmp -s "$work/keep" "$work/$out" || fail "$out over the file size limit changed the old file"
  ls "$work" | grep -q partial && fail "$out: a temporary file was left behind"
done

# What cannot be: one line, exit 1, nothing written.
while IFS='|' read -r what args; do
  # shellcheck disable=SC2086
  "$render" --blocks 2 $args 2> "$work/err" | cat > "$work/out"  # standard output is a pipe
  [ "${PIPESTATUS[0]}" -eq 1 ] || fail "$what was not refused"
  [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$what: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$what wrote to standard output"
done <<CASES
float and raw|--float --raw -o $work/x.wav
float as FLAC|--float -o $work/x.flac
float to a pipe|--float -o -
float over 4 GiB|--float --blocks 1048576 -o $work/x.wav
CASES
ls "$work" | grep -q '^x\.' && fail "a refused render left a file"

[ $failures -eq 0 ] && echo "sound formats: all checks passed"
exit $failures
