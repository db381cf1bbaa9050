#!/usr/bin/env bash
# Cross-compiles the Windows programs into their own build folder, reusing
# it from run to run, with the helpers that the tests run beside them.
# Arguments: source folder, build folder, and optionally the host-built song
# compiler that the cross build runs.
set -u
source "$(dirname "$0")/windows_common.sh"
source_dir=$1
build_dir=$2
songc=${3:-}

find_first x86_64-w64-mingw32-g++-posix >/dev/null || missing_tool "x86_64-w64-mingw32-g++-posix"

configure=(-S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_WINDOWS_TEST_PROGRAMS=ON
           -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake")
if [ -n "$songc" ]; then configure+=(-DQUILLMOOR_SONGC="$songc"); fi
cmake "${configure[@]}" >"$build_dir.log" 2>&1 || { cat "$build_dir.log"; exit 1; }
cmake --build "$build_dir" -j2 >>"$build_dir.log" 2>&1 || { cat "$build_dir.log"; exit 1; }
for program in tools/render/quillmoor-render.exe app/quillmoor.exe \
               tests/windows/message_box_probe.exe tests/windows/quillmoor-fixed-tick.exe; do
    [ -f "$build_dir/$program" ] || { echo "FAIL: no $program"; exit 1; }
done
echo "cross build: done"
