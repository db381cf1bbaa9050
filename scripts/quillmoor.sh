#!/usr/bin/env bash
# One command for a fresh Debian machine (as root): installs what is missing,
# builds, then plays the piece ("play") or runs every test ("test").
# Safe to run again; needs no standard input. It says one line per phase and
# keeps each phase's full output in build/logs/; a phase that fails shows the
# last lines of its log, and the command ends with the phase's status. The
# tests' own lines are shown, all but those of tests that passed.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: bash scripts/quillmoor.sh play|test"
mode=${1:-}
case "$mode" in
  play|test) ;;
  -h|--help)
    echo "$usage"
    echo "  play  installs what is missing, builds the player and plays the piece"
    echo "  test  installs what is missing, builds everything and runs every test"
    echo "Each phase's full output is kept in build/logs/."
    exit 0 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

build_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsdl2-dev lv2-dev)
test_packages=(python3 python3-mido xvfb xdotool x11-utils xfonts-base g++-mingw-w64-x86-64-posix wine64
               clang libclang-rt-14-dev liblilv-dev lilv-utils sordi libsndfile1-dev libebur128-dev ffmpeg)
# The web page (emscripten, Node, Chromium) and the Debian package (a fresh root, lintian).
test_packages+=(emscripten binaryen nodejs chromium debootstrap lintian dpkg-dev file)
# The studio page's editor comes from npm (the web build runs npm ci): Debian's
# nodejs has no npm of its own; a Node.js that brings npm needs no package.
command -v npm >/dev/null 2>&1 || test_packages+=(npm)
# The plugin in a real host: jalv on a JACK server with the dummy driver.
test_packages+=(jalv jackd2)
wanted=("${build_packages[@]}")
if [ "$mode" = test ]; then wanted+=("${test_packages[@]}"); fi

logs=build/logs
mkdir -p "$logs"
# Lines of a failed phase's log shown on the terminal.
FAILURE_LINES=40

# phase NAME WHAT COMMAND...: says what the phase does, runs the command with
# its output in $logs/NAME.log, and on failure shows the log's last lines and
# ends the script with the command's status. Each phase says how long it
# took, so that a CI log gives the figures docs/building.md keeps.
phase() {
  local log="$logs/$1.log" code=0 start=$SECONDS
  echo "$2 (log: $log)"
  shift 2
  "$@" >"$log" 2>&1 </dev/null || code=$?
  if [ $code -ne 0 ]; then
    echo "Failed with status $code; the last lines of $log:" >&2
    tail -n "$FAILURE_LINES" "$log" >&2
    exit $code
  fi
  echo "  took $((SECONDS - start)) s"
}

# ctest with the lines of passing tests left out: failures, their output,
# skipped tests and the summary stay readable. The whole output goes to the log.
tests() {
  local log="$logs/$1.log" start=$SECONDS
  echo "$2 (log: $log)"
  shift 2
  local code=0
  # With pipefail the status is ctest's: the other two always succeed.
  ctest "$@" --output-on-failure </dev/null 2>&1 | tee "$log" |
    { grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' || true; } ||
    code=$?
  if [ $code -ne 0 ]; then
    echo "Tests failed with status $code; the whole output is in $log" >&2
    exit $code
  fi
  echo "  took $((SECONDS - start)) s"
}

install_packages() {
  export DEBIAN_FRONTEND=noninteractive
  # Another install may hold the package lock for a while: wait for it.
  apt-get -o DPkg::Lock::Timeout=600 update &&
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$@"
}

missing=()
for package in "${wanted[@]}"; do
  # Only a fully installed package counts (not one removed with its configuration kept).
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  phase install "Installing ${#missing[@]} packages" install_packages "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
phase configure "Configuring" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release

if [ "$mode" = play ]; then
  # Only the player and what it needs: no tests, no benchmarks.
  phase build "Building the player" cmake --build build -j"$jobs" --target quillmoor
  echo "Playing"
  exec build/app/quillmoor
fi

phase build "Building everything" cmake --build build -j"$jobs"
tests tests "Running the tests" --test-dir build -j"$jobs"

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (label "unit": all but the renders of the whole piece, label "long", which
# ran above), and the sound ring, render thread, per-thread tick, song switch and parallel
# render tests under ThreadSanitizer. Each sanitizer build makes the test
# program only.
phase configure-asan "Configuring for AddressSanitizer and UndefinedBehaviorSanitizer" \
  cmake -S . -B build-asan -DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_BENCH=OFF
phase build-asan "Building the unit tests with them" cmake --build build-asan -j"$jobs" --target quillmoor_tests
tests tests-asan "Running the unit tests under them" --test-dir build-asan -j"$jobs" -L unit

phase configure-tsan "Configuring for ThreadSanitizer" \
  cmake -S . -B build-tsan -DQUILLMOOR_THREAD_SANITIZE=ON -DQUILLMOOR_BENCH=OFF
phase build-tsan "Building the unit tests with it" cmake --build build-tsan -j"$jobs" --target quillmoor_tests
TSAN_OPTIONS=halt_on_error=1 tests tests-tsan "Running the thread tests under it" --test-dir build-tsan \
  -j"$jobs" -L unit -R '^(SoundRing|SoundOutputTest|SoundWaitTest|ThreadTickPin|SongSwitch)\.|^BlockRenderer\.RenderThreads'

# Each fuzz target from its seeds, with a fixed seed and number of runs.
phase configure-fuzz "Configuring the fuzz targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)" \
  env CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUILLMOOR_FUZZ=ON -DQUILLMOOR_TESTS=OFF \
  -DQUILLMOOR_BENCH=OFF
phase build-fuzz "Building the fuzz targets" cmake --build build-fuzz -j"$jobs" --target fuzz_targets
tests tests-fuzz "Running the fuzz targets from their seeds" --test-dir build-fuzz -j"$jobs" -L fuzz
echo "All tests passed in $((SECONDS / 60)) min $((SECONDS % 60)) s"
