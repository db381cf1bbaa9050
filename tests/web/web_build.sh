#!/usr/bin/env bash
# Builds the WebAssembly engine and its page with Debian's emscripten in a
# build folder of its own, reused from run to run. Exit 77 (skipped) when
# emscripten is not installed.
# Arguments: source folder, build folder, the host-built song compiler.
set -u
source_dir=$1
build_dir=$2
songc=$3

command -v emcc >/dev/null || { echo "SKIP: emcc not found (apt-get install emscripten)"; exit 77; }
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/emscripten.cmake" -DQUILLMOOR_SONGC="$songc" \
      >"$build_dir.log" 2>&1 || { cat "$build_dir.log"; exit 1; }
cmake --build "$build_dir" -j2 >>"$build_dir.log" 2>&1 || { cat "$build_dir.log"; exit 1; }
for file in quillmoor.wasm quillmoor-plain.wasm index.html app.js engine.js worklet.js block_ring.js wav.js style.css \
            quillmoor-studio.wasm studio.html studio.js studio_worklet.js examples/piece.song; do
    [ -f "$build_dir/web/$file" ] || { echo "FAIL: no web/$file"; exit 1; }
done
echo "web build: quillmoor.wasm is $(stat -c %s "$build_dir/web/quillmoor.wasm") bytes," \
     "quillmoor-plain.wasm $(stat -c %s "$build_dir/web/quillmoor-plain.wasm")," \
     "quillmoor-studio.wasm $(stat -c %s "$build_dir/web/quillmoor-studio.wasm")"
# The studio's editor: CodeMirror from npm, or the plain text area where it could not be had.
if [ -f "$build_dir/web/editor.bundle.js" ]; then
    echo "studio editor: CodeMirror, $(stat -c %s "$build_dir/web/editor.bundle.js") bytes bundled"
else
    echo "studio editor: the plain text area ($(cat "$build_dir/editor/bundle.stamp" 2>/dev/null))"
fi
