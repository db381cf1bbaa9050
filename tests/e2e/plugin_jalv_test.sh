#!/usr/bin/env bash
# The plugin in a real host: jalv loads the bundle from the build tree with
# no preset, on a JACK server of its own with the dummy driver at 44,100 Hz;
# a MIDI sequencer client plays it a note, the output is recorded for two
# seconds and must not be silent. Arguments: the bundle folder.
# Exit 77 (skipped) without the programs or when no server can be started.
set -u
bundle=$1
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
for tool in jackd jalv jack_wait jack_lsp jack_connect jack_midiseq jack_rec python3; do
    command -v "$tool" >/dev/null || skip "$tool not found"
done

work=$(mktemp -d /tmp/quillmoor-jalv.XXXXXX)
pids=()
alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}
# Asks a process to end, and ends it if it has not within five seconds.
stop() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 50); do
        alive "$1" || break
        sleep 0.1
    done
    alive "$1" && kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
# The clients end first, while their server can still answer them: a
# client whose server has gone waits for it for ever.
cleanup() {
    exec 3>&- 2>/dev/null
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
    rm -rf "$work"
}
trap cleanup EXIT

# No client may start a server of its own: each talks to ours or fails.
export JACK_NO_START_SERVER=1
# JACK keeps at most eight server names in its registry and frees a name's
# entry only when a server of that name starts again after its last one
# died without saying goodbye. So the server takes the first free name of a
# fixed eight rather than a new name each run, which would fill the
# registry with the names of servers long gone.
server_alive() { JACK_DEFAULT_SERVER=$1 jack_lsp >/dev/null 2>&1; }
jackd_pid=
for slot in 0 1 2 3 4 5 6 7; do
    export JACK_DEFAULT_SERVER=quillmoor-test-$slot
    server_alive "$JACK_DEFAULT_SERVER" && continue
    # A client starved by a busy machine is waited for, not thrown out: a
    # recording client thrown out never reaches its end.
    jackd --no-realtime -t 10000 -d dummy -r 44100 -p 512 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    pids+=("$jackd_pid")
    break
done
[ -n "$jackd_pid" ] || skip "all eight test server names are in use"
if ! jack_wait -w -t 10 >/dev/null 2>&1 || ! kill -0 "$jackd_pid" 2>/dev/null; then
    cat "$work/jackd.log"
    grep -q 'Too many servers' "$work/jackd.log" &&
        skip "JACK's registry (/dev/shm/jack-shm-registry) is full of servers that are gone; remove it while no JACK server runs"
    skip "no JACK server could be started"
fi

# The bundle alone on the search path, beside the LV2 vocabularies.
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/quillmoor.lv2"
# jalv reads commands from its input: keep it open and quiet.
mkfifo "$work/input"
exec 3<>"$work/input"
LV2_PATH="$work/lv2:/usr/lib/lv2" jalv -x -n quillmoor-test urn:quillmoor:instrument <"$work/input" \
    >"$work/jalv.log" 2>&1 &
pids+=($!)
jack_midiseq quillmoor-notes 22050 0 69 11025 >"$work/notes.log" 2>&1 &
pids+=($!)

for _ in $(seq 100); do
    ports=$(jack_lsp 2>/dev/null)
    grep -q '^quillmoor-test:out_left$' <<<"$ports" && grep -q '^quillmoor-notes:out$' <<<"$ports" && break
    sleep 0.1
done
grep -q '^quillmoor-test:out_left$' <<<"$ports" || { cat "$work/jalv.log"; fail "jalv did not start the plugin"; }
grep -q '^quillmoor-notes:out$' <<<"$ports" || fail "the MIDI sequencer did not start"
jack_connect quillmoor-notes:out quillmoor-test:midi_in || fail "cannot connect the notes to the plugin"
timeout 60 jack_rec -f "$work/out.wav" -d 2 quillmoor-test:out_left quillmoor-test:out_right >/dev/null 2>&1 ||
    fail "jack_rec could not record the plugin"

peak=$(python3 -c '
import array, sys, wave
w = wave.open(sys.argv[1])
samples = array.array("h", w.readframes(w.getnframes()))
print(max((abs(s) for s in samples), default=0))' "$work/out.wav") || fail "no recording"
echo "jalv: peak $peak of 32767 in two seconds of a note every half second"
grep -i -E 'error|warning' "$work/jalv.log" && fail "jalv reports the above"
[ "$peak" -gt 100 ] || fail "the plugin is silent in jalv with no preset"
exit 0
