#!/usr/bin/env bash
# Builds a player and a render tool of another piece in a build folder of
# their own, reused from run to run. Arguments: source folder, build folder,
# the piece (relative to the source folder, as a user would name it from
# there), the piece compiler to reuse, the build type, the sanitizer switch.
set -u
source_dir=$1
build_dir=$2
piece=$3
songc=$4
build_type=${5:-Release}
sanitize=${6:-OFF}

cd "$source_dir" || exit 1
cmake -S . -B "$build_dir" -DQUILLMOOR_PIECE="$piece" -DQUILLMOOR_SONGC="$songc" \
      -DCMAKE_BUILD_TYPE="$build_type" -DQUILLMOOR_SANITIZE="$sanitize" >"$build_dir.log" 2>&1 ||
    { cat "$build_dir.log"; exit 1; }
grep -q '^QUILLMOOR_TESTS:BOOL=OFF' "$build_dir/CMakeCache.txt" ||
    { echo "FAIL: a build of another piece builds the tests by default"; exit 1; }
started=$(date +%s)
cmake --build "$build_dir" -j2 --target quillmoor quillmoor-render >>"$build_dir.log" 2>&1 ||
    { cat "$build_dir.log"; exit 1; }
echo "own piece: player and render tool built in $(( $(date +%s) - started )) s"
