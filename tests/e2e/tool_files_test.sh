#!/usr/bin/env bash
# How the tools treat the user's files (POSIX only): outputs replaced whole
# or not at all, never over an input, no temporary file left by a signal,
# modes from the umask, bounded inputs.
# Arguments: quillmoor-render, quillmoor-songc.
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
render=$(absolute "$1")
songc=$(absolute "$2")
source_piece=$(cd "$(dirname "$0")/../.." && pwd)/song/piece/brindlewake.song
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
no_partials() { ! ls -a "${1:-.}" | grep -q partial || fail "$2: a temporary file was left behind"; }

"$render" --save-image song.bin || fail "save-image"
cp "$source_piece" piece.song

# --- an output that is an input is refused before anything is written -------
cp song.bin song.wav
cp song.bin x.bin
cp piece.song t.song
ln -s t.song link.song
while IFS='|' read -r what command; do
  sum=$(cat song.wav x.bin t.song | md5sum)
  # shellcheck disable=SC2086
  eval "$command" 2> err
  code=$?
  [ $code -eq 1 ] || fail "$what exited $code, not 1"
  grep -q 'is the input .* itself' err || fail "$what: message was: $(cat err)"
  [ "$(wc -l < err)" -eq 1 ] || fail "$what: more than one line"
  [ "$(cat song.wav x.bin t.song | md5sum)" = "$sum" ] || fail "$what: the input was changed"
done <<EOF
a song named .wav rendered by default|"$render" song.wav --seconds 1
the song as -o|"$render" x.bin -o x.bin
the song as -o under another name|"$render" x.bin --blocks 2 -o ./x.bin
the song as --save-image|"$render" x.bin --save-image x.bin
the song as a stem|mkdir -p st && ln -sf ../x.bin st/00.wav && "$render" x.bin --blocks 2 --stems st -o st.wav
the source as -o|"$songc" t.song -o t.song
the source through a link as --cpp|"$songc" link.song --cpp t.song
EOF
rm -rf st

# --- a full disk: the old output stays, status 1, one line --------------------
"$songc" piece.song -o image.bin || fail "compile"
cp image.bin image.keep
"$render" --blocks 4 -o out.wav || fail "render"
cp out.wav out.keep
(ulimit -f 8; "$songc" piece.song -o image.bin) 2> err
[ $? -eq 1 ] || fail "songc over the file size limit did not exit 1"
cmp -s image.bin image.keep || fail "songc over the file size limit changed its output"
[ "$(wc -l < err)" -eq 1 ] && grep -q 'image.bin: write failed: File too large' err ||
  fail "songc over the file size limit said: $(cat err)"
(ulimit -f 8; "$render" --blocks 40 -o out.wav) 2> err
[ $? -eq 1 ] || fail "render over the file size limit did not exit 1"
cmp -s out.wav out.keep || fail "render over the file size limit changed its output"
grep -q 'out.wav: write failed' err || fail "render over the file size limit said: $(cat err)"
no_partials . "the file size limit"
# A real full file system where one can be mounted (root, or a user namespace).
if unshare -rm true 2> /dev/null; then
  unshare -rm bash -c '
    mkdir -p small && mount -t tmpfs -o size=64k tmpfs small 2> /dev/null || exit 3
    cp image.keep small/image.bin
    "$1" piece.song -o small/image.bin 2> /dev/null && exit 1  # the old one fills the disk
    cmp -s small/image.bin image.keep || exit 2
    ! ls -a small | grep -q partial || exit 4
    exit 0' _ "$songc"
  code=$?
  # 3: no tmpfs may be mounted here after all; the file size limit above stands in.
  [ $code -eq 0 ] || [ $code -eq 3 ] || fail "songc on a full tmpfs (case $code)"
fi

# --- outputs that are not regular files are written in place ------------------
# A null device of the test's own: a tool that replaced devices would
# otherwise replace the system's /dev/null.
if mknod null c 1 3 2> /dev/null; then
  "$render" --blocks 4 -o null || fail "-o a null device"
  [ -c null ] || fail "the null device was replaced by a file"
  "$songc" piece.song -o null || fail "songc -o a null device"
  [ -c null ] || fail "songc replaced the null device"
fi
mkfifo pipe
timeout 60 cat pipe > piped.wav &
reader=$!
timeout 60 "$render" --tick 1 --blocks 4 -o pipe || fail "-o a pipe"
[ -p pipe ] || { fail "the pipe was replaced"; kill "$reader"; }
wait "$reader"
[ -p pipe ] || fail "the pipe was replaced"
"$render" --tick 1 --blocks 4 -o direct.wav
cmp -s piped.wav direct.wav || fail "the pipe carried other bytes than the file"

# --- a link is followed: its target is replaced, the link stays ---------------
mkdir real
"$render" --tick 1 --blocks 4 -o real/target.wav
ln -s real/target.wav linked.wav
"$render" --tick 2 --blocks 8 -o linked.wav || fail "render through a link"
[ -L linked.wav ] || fail "the link was replaced by a file"
[ "$(stat -c %s real/target.wav)" -eq $((44 + 8 * 2048)) ] || fail "the link's target was not written"
no_partials . "a link"
no_partials real "a link"

# --- modes: new files get 0666 less the umask, replaced ones keep theirs -----
for mask in 022 077; do
  expected=$(printf '%o' $((0666 & ~8#$mask)))
  rm -rf modes && mkdir modes
  (umask $mask
   "$render" --blocks 2 -o modes/a.wav
   "$render" --blocks 2 --raw -o modes/a.raw
   "$render" --save-image modes/song.bin
   "$render" --blocks 2 --stems modes/stems -o modes/b.wav
   "$songc" piece.song -o modes/piece.bin --cpp modes/piece.cpp)
  for file in modes/a.wav modes/a.raw modes/song.bin modes/stems/00.wav modes/piece.bin modes/piece.cpp; do
    mode=$(stat -c %a "$file")
    [ "$mode" = "$expected" ] || fail "umask $mask: $file has mode $mode, not $expected"
  done
done
chmod 640 modes/a.wav
(umask 077; "$render" --blocks 3 -o modes/a.wav)
[ "$(stat -c %a modes/a.wav)" = 640 ] || fail "a replaced file lost its mode"

# --- a signal removes the temporary file -----------------------------------------
set -m  # background jobs keep SIGINT as a terminal's Ctrl-C would send it
for signal in INT TERM; do
  rm -f long.wav
  "$render" --seconds 3000 -o long.wav 2> /dev/null &
  pid=$!
  for _ in $(seq 100); do ls | grep -q 'long.wav.partial' && break; sleep 0.1; done
  ls | grep -q 'long.wav.partial' || fail "SIG$signal: the render made no temporary file"
  kill -s "$signal" "$pid"
  wait "$pid"
  code=$?
  [ $code -gt 128 ] || fail "SIG$signal: the render exited $code, not by the signal"
  no_partials . "SIG$signal"
  [ -e long.wav ] && fail "SIG$signal: an output appeared"
done
set +m

# --- inputs larger than any valid file are refused without reading them all --
timeout 20 "$songc" /dev/zero -o never.bin 2> err
[ $? -eq 1 ] || fail "songc /dev/zero did not exit 1"
grep -q '^/dev/zero: too large for a song source (more than 16 MiB)$' err || fail "songc /dev/zero said: $(cat err)"
timeout 20 "$render" /dev/zero -o never.wav 2> err
[ $? -eq 1 ] || fail "render /dev/zero did not exit 1"
grep -q '/dev/zero: too large for a song image (more than 8392080 bytes)' err ||
  fail "render /dev/zero said: $(cat err)"
head -c 8392081 /dev/zero > big.bin
"$render" big.bin -o never.wav 2> err
grep -q 'big.bin: too large for a song image' err || fail "an image one byte over the largest: $(cat err)"
[ -e never.bin ] || [ -e never.wav ] && fail "a refused input left an output"

# --- the piece compiler's command line: a directory, and -- before a dashed name -
mkdir folder.song
"$songc" folder.song -o never.bin 2> err
[ $? -eq 1 ] && grep -q '^folder.song: is a directory$' err || fail "songc on a directory said: $(cat err)"
cp piece.song ./-dash.song
"$songc" -o dash.bin -- -dash.song && cmp -s dash.bin image.keep || fail "songc -- -dash.song"

[ $failures -eq 0 ] && echo "tool files: all checks passed"
exit $failures
