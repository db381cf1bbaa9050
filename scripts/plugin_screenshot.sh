#!/usr/bin/env bash
# Takes docs/plugin_controls.png: the plugin with its "pad" preset in
# jalv.gtk3's generic control window, on a virtual X display (Xvfb) and a
# JACK server of its own with the dummy driver. Before it shoots, it checks
# that every port group in the bundle's description has the heading jalv
# shows (lv2:name; without one jalv writes "(null)").
#
#   bash scripts/plugin_screenshot.sh [BUNDLE] [OUT.png]
#
# BUNDLE defaults to build/quillmoor.lv2 (cmake --build build --target
# quillmoor_lv2_bundle), OUT to docs/plugin_controls.png. Needs xvfb,
# xdotool, x11-utils, jalv, jackd2, sordi and ffmpeg (scripts/quillmoor.sh
# installs them all).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(cd "${1:-$root/build/quillmoor.lv2}" && pwd)
out=${2:-$root/docs/plugin_controls.png}
width=1100
height=900
fail() { echo "plugin_screenshot: $*" >&2; exit 1; }
for tool in Xvfb xdotool xwininfo jalv.gtk3 jackd jack_wait sordi ffmpeg; do
    command -v "$tool" >/dev/null || fail "$tool not found"
done

# Every group the description declares has a heading.
groups=$(sordi "file://$bundle/quillmoor.ttl" 2>/dev/null |
         awk '$2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>" &&
              $3 == "<http://lv2plug.in/ns/ext/port-groups#InputGroup>" { print $1 }' | sort -u)
named=$(sordi "file://$bundle/quillmoor.ttl" 2>/dev/null |
        awk '$2 == "<http://lv2plug.in/ns/lv2core#name>" && $3 != "\"\"" { print $1 }' | sort -u)
[ -n "$groups" ] || fail "$bundle/quillmoor.ttl declares no port groups"
headless=$(comm -23 <(echo "$groups") <(echo "$named"))
[ -z "$headless" ] || fail "port groups without a heading (lv2:name): $headless"
echo "$(echo "$groups" | wc -l) port groups, each with its heading"

work=$(mktemp -d /tmp/quillmoor-shot.XXXXXX)
pids=()
cleanup() {
    local i
    # The clients end before their server, the server before the display.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A display no one else uses.
display=
for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
done
[ -n "$display" ] || fail "no free X display between :90 and :120"
Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=quillmoor-screenshot
jackd --no-realtime -d dummy -r 44100 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null 2>&1 || fail "no JACK server: $(cat "$work/jackd.log")"

mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/quillmoor.lv2"
LV2_PATH="$work/lv2:/usr/lib/lv2" jalv.gtk3 -p urn:quillmoor:instrument:preset:pad urn:quillmoor:instrument \
    </dev/null >"$work/jalv.log" 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Quillmoor' | head -1) ||
    fail "jalv.gtk3 showed no window: $(cat "$work/jalv.log")"
xdotool windowmove "$window" 0 0 windowsize "$window" "$width" "$height"
# The pointer rests on the menu bar, where no control shows its tooltip.
xdotool mousemove $((width - 2)) 2
# Let the window settle at its new size and draw.
sleep 2
ffmpeg -nostdin -loglevel error -y -f x11grab -video_size "${width}x${height}" -i "$display+0,0" \
    -frames:v 1 "$work/shot.png" || fail "ffmpeg could not grab the display"
mv "$work/shot.png" "$out"
echo "wrote $out"
