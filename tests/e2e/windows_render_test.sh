#!/usr/bin/env bash
# One engine, two compilers, two systems, the same sound: the Windows render
# tool under Wine writes exactly the bytes the native one writes.
# Arguments: the native render tool, the Windows one (absolute paths).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/windows_common.sh"
native=$1
windows=$2
find_first x86_64-w64-mingw32-g++-posix >/dev/null || missing_tool "x86_64-w64-mingw32-g++-posix"
[ -f "$windows" ] || { echo "FAIL: $windows was not built"; exit 1; }
start_wine
WINDOWS_WORK=$(mktemp -d)
cd "$WINDOWS_WORK" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The first start of Wine sets up the prefix; allow for it.
run_windows 600 "$windows" --version > version.txt || fail "the Windows tool did not start"
grep -q '^quillmoor-render ' version.txt || fail "--version printed: $(cat version.txt)"

seconds=40
for tick in 0 3141592653; do
    "$native" --tick $tick --seconds $seconds -o native.wav || fail "native render, tick $tick"
    run_windows 300 "$windows" --tick $tick --seconds $seconds -o windows.wav ||
        fail "Windows render, tick $tick"
    cmp native.wav windows.wav || fail "tick $tick: the renders differ"
done

# Standard output carries the samples unchanged (no line-end translation).
run_windows 300 "$windows" --tick 0 --seconds 3 --raw -o - > windows.raw 2> raw.err ||
    fail "raw to stdout: $(cat raw.err)"
"$native" --tick 0 --seconds 3 --raw -o - > native.raw
cmp native.raw windows.raw || fail "raw output on standard output differs"

# The command line behaves as it does natively: the same checks, through Wine.
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$WINE" "$windows" > render-under-wine
chmod +x render-under-wine
bash "$here/render_tool_test.sh" "$WINDOWS_WORK/render-under-wine" ||
    fail "the render tool's command-line checks under Wine"

[ $failures -eq 0 ] && echo "Windows render: byte-identical to the native render"
exit $failures
