#!/usr/bin/env bash
# One command for a fresh Debian machine (as root): installs what is missing,
# builds, then plays the piece ("play") or runs every test ("test").
# Safe to run again; needs no standard input.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  play|test) ;;
  *) echo "usage: bash scripts/quillmoor.sh play|test" >&2; exit 2 ;;
esac

build_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsdl2-dev lv2-dev)
test_packages=(python3 python3-mido xvfb xdotool x11-utils xfonts-base g++-mingw-w64-x86-64-posix wine64
               clang libclang-rt-14-dev liblilv-dev lilv-utils sordi libsndfile1-dev libebur128-dev ffmpeg)
# The web page (emscripten, Node, Chromium) and the Debian package (a fresh root, lintian).
test_packages+=(emscripten binaryen nodejs chromium debootstrap lintian dpkg-dev file)
# The plugin in a real host: jalv on a JACK server with the dummy driver.
test_packages+=(jalv jackd2)
wanted=("${build_packages[@]}")
if [ "$mode" = test ]; then wanted+=("${test_packages[@]}"); fi

missing=()
for package in "${wanted[@]}"; do
  # Only a fully installed package counts (not one removed with its configuration kept).
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null

if [ "$mode" = play ]; then
  # Only the player and what it needs: no tests, no benchmarks.
  cmake --build build -j"$jobs" --target quillmoor
  exec build/app/quillmoor
fi

cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the sound ring, render thread, per-thread tick and parallel render
# tests under ThreadSanitizer. Each
# sanitizer build makes the test program only.
echo "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target quillmoor_tests
ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit

echo "Thread tests under ThreadSanitizer"
cmake -S . -B build-tsan -DQUILLMOOR_THREAD_SANITIZE=ON -DQUILLMOOR_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target quillmoor_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L unit \
  -R '^(SoundRing|SoundOutputTest|SoundWaitTest|ThreadTickPin)\.|^BlockRenderer\.RenderThreads'

# Each fuzz target from its seeds, with a fixed seed and number of runs.
echo "Fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUILLMOOR_FUZZ=ON -DQUILLMOOR_TESTS=OFF \
  -DQUILLMOOR_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
ctest --test-dir build-fuzz --output-on-failure -j"$jobs" -L fuzz
