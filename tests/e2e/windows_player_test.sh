#!/usr/bin/env bash
# The Windows player under Wine on a virtual X display, three times:
# - with no sound device at all: the device cannot be created, the message
#   box still comes up and dismissing it ends the player with status 0;
# - with a null sound device: the box has the exact caption and text, Return
#   dismisses it, status 0, and the sound calls happen in their order;
# - with a sound device that records to a file: what the player streamed is
#   the piece, following an offline render of the same seconds. This run
#   uses the player with its tick held at 12,345 ms, so that it draws the
#   random numbers of the render with --tick 12345.
# Arguments: quillmoor.exe, quillmoor-fixed-tick.exe, message_box_probe.exe,
# the native render tool, envelope_match (absolute paths).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/windows_common.sh"
player=$1
fixed_tick_player=$2
probe=$3
render=$4
match=$5

find_first x86_64-w64-mingw32-g++-posix >/dev/null || missing_tool "x86_64-w64-mingw32-g++-posix"
for tool in Xvfb xdotool xwininfo; do find_first $tool >/dev/null || missing_tool $tool; done
for program in "$player" "$fixed_tick_player" "$probe"; do
    [ -f "$program" ] || { echo "FAIL: $program was not built"; exit 1; }
done

EXPECTED_TEXT='Playing: Ostravel - Brindlewake\n\nVisit https://quillmoor.org'
CAPTION=Quillmoor
CAPTURE_SECONDS=8    # of the piece compared with the offline render
CAPTURE_LAG=5        # the most the piece may start late in the capture

start_wine
WINDOWS_WORK=$(mktemp -d)
# Sound goes through ALSA alone, so the test decides which device exists.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winepulse.drv=d"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A virtual display that picks a free number for itself, and does not reset
# between the players (one starting during a reset would find no display).
exec 3>"$WINDOWS_WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$WINDOWS_WORK/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
stop_all() {
    stop_wine
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
}
trap stop_all EXIT
for _ in $(seq 100); do [ -s "$WINDOWS_WORK/display" ] && break; sleep 0.1; done
[ -s "$WINDOWS_WORK/display" ] || { echo "FAIL: Xvfb did not start"; cat "$WINDOWS_WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$WINDOWS_WORK/display")"

# Starts a player ($2, else quillmoor.exe) with HOME=$1 in the background;
# sets player_pid.
start_player() {
    HOME=$1 run_windows 240 "${2:-$player}" >"$1/stdout" 2>"$1/log" &
    player_pid=$!
}

# Waits for the box (the first start of Wine takes a while); sets box.
wait_for_box() {
    box=""
    for _ in $(seq 600); do
        box=$(xwininfo -root -tree 2>/dev/null | awk -v name="\"$CAPTION\":" '$2 == name {print $1; exit}')
        [ -n "$box" ] && return 0
        kill -0 "$player_pid" 2>/dev/null || return 1
        sleep 0.5
    done
    return 1
}

check_text() {
    local text
    text=$(run_windows 120 "$probe" "$CAPTION") || { fail "$1: the probe found no message text"; return; }
    [ "$text" = "$EXPECTED_TEXT" ] || fail "$1: the message reads '$text'"
}

# Return on the focused box; the player must then end with status 0.
dismiss_and_wait() {
    xdotool windowfocus --sync "$box" && xdotool key Return || fail "$1: xdotool failed"
    wait "$player_pid"
    local code=$?
    [ $code -eq 0 ] || fail "$1: the player exited with $code"
}

# 1. No ALSA device at all: an empty ALSA configuration defines none.
home=$WINDOWS_WORK/no-device
mkdir -p "$home"
: >"$home/empty.conf"
ALSA_CONFIG_PATH=$home/empty.conf WINEDEBUG=-all,trace+dsound start_player "$home"
if wait_for_box; then
    check_text "no device"
    dismiss_and_wait "no device"
else
    fail "no device: no message box"
fi
grep -q 'trace:dsound:DirectSoundCreate8' "$home/log" || fail "no device: DirectSoundCreate8 was not called"
if grep -q -E 'SetCooperativeLevel|CreateSoundBuffer' "$home/log"; then
    fail "no device: the player went on after DirectSoundCreate8 failed"
fi

# 2. A null device: plays into nothing, its position advancing. Wine's
# trace of the sound library shows every call with its arguments.
home=$WINDOWS_WORK/null-device
mkdir -p "$home"
printf 'pcm.!default { type null }\n' >"$home/.asoundrc"
WRAPPED_BLOCK='Locked [0-9A-F]+\(136 bytes\) and [0-9A-F]+\(1912 bytes\) writecursor=176264'
WINEDEBUG=-all,trace+dsound start_player "$home"
if wait_for_box; then
    check_text "null device"
    # Stream until the 44th block has been split at the buffer's end.
    for _ in $(seq 120); do
        grep -q -E "$WRAPPED_BLOCK" "$home/log" && break
        sleep 0.5
    done
    dismiss_and_wait "null device"
else
    fail "null device: no message box"
fi
# The sound calls, each chain in the order of the first appearance of each
# call: only the orders the player promises. The main thread makes the
# device and buffer, starts the render thread, then sets the position and
# plays; the render thread asks for the position from its start (possibly
# before Play) and locks only once the position has moved, after Play.
check_order() {
    local previous=0 call line
    for call in "$@"; do
        line=$(grep -n -m1 "trace:dsound:$call " "$home/log" | cut -d: -f1)
        if [ -z "$line" ]; then
            fail "null device: no $call"
        elif [ "$line" -lt "$previous" ]; then
            fail "null device: $call came too early"
        else
            previous=$line
        fi
    done
}
check_order DirectSoundCreate8 IDirectSound8Impl_SetCooperativeLevel IDirectSound8Impl_CreateSoundBuffer \
    IDirectSoundBufferImpl_SetCurrentPosition IDirectSoundBufferImpl_Play IDirectSoundBufferImpl_Lock \
    IDirectSoundBufferImpl_Unlock IDirectSoundBufferImpl_Stop IDirectSoundBufferImpl_Release \
    IDirectSound8Impl_Release
check_order IDirectSound8Impl_CreateSoundBuffer IDirectSoundBufferImpl_GetCurrentPosition \
    IDirectSoundBufferImpl_Lock
# Their arguments. The first lock comes only once the play position has
# moved: at the start the write position is exactly half a buffer ahead.
H='[0-9A-F]+'
while IFS= read -r pattern; do
    grep -q -E "$pattern" "$home/log" || fail "null device: nothing in the trace matches '$pattern'"
done <<EOF
SetCooperativeLevel \($H,$H,DSSCL_NORMAL\)
CreateSoundBuffer \(flags=0x00018100:
CreateSoundBuffer \(bufferbytes=176400\)
CreateSoundBuffer \(formattag=0x0001,chans=2,samplerate=44100,bytespersec=176400,blockalign=4,bitspersamp=16,cbSize=0\)
SetCurrentPosition \($H,0\)
Play \($H,00000000,00000000,00000001\)
Lock \($H,88200,2048,$H,$H,$H,$H,0x00000000\)
$WRAPPED_BLOCK
EOF

# 3. The ALSA file plugin records what the device plays.
home=$WINDOWS_WORK/recorded
mkdir -p "$home"
# The plug fixes the recorded format (the file plugin's WAV header would
# misname Wine's float samples); the null device under it discards the sound.
cat >"$home/.asoundrc" <<EOF
pcm.!default { type plug slave { pcm "recorder" format S16_LE rate 44100 channels 2 } }
pcm.recorder { type file slave.pcm "null" file "$home/capture.wav" format "wav" }
EOF
WINEDEBUG=-all start_player "$home" "$fixed_tick_player"
if wait_for_box; then
    # Wait until the recording is long enough: its header gives the byte rate.
    needed=""
    for _ in $(seq 600); do
        if [ -z "$needed" ] && [ "$(stat -c %s "$home/capture.wav" 2>/dev/null || echo 0)" -ge 44 ]; then
            rate=$(od -A n -t u4 -j 28 -N 4 "$home/capture.wav" | tr -d ' ')
            needed=$(( (CAPTURE_SECONDS + CAPTURE_LAG + 1) * rate + 44 ))
        fi
        [ -n "$needed" ] && [ "$(stat -c %s "$home/capture.wav")" -ge "$needed" ] && break
        sleep 0.5
    done
    dismiss_and_wait "recorded"
    "$render" --tick 12345 --seconds $((CAPTURE_SECONDS + 1)) -o "$WINDOWS_WORK/reference.wav" ||
        fail "recorded: the offline render failed"
    "$match" "$home/capture.wav" "$WINDOWS_WORK/reference.wav" $CAPTURE_SECONDS $CAPTURE_LAG 0.9 ||
        fail "recorded: the sound does not follow the offline render"
else
    fail "recorded: no message box"
fi

[ $failures -eq 0 ] && echo "Windows player: all checks passed"
exit $failures
