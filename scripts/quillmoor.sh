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

build_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsdl2-dev)
test_packages=(python3 xvfb xdotool x11-utils xfonts-base g++-mingw-w64-x86-64-posix wine64 libsndfile1-dev)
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
cmake --build build -j"$jobs"

if [ "$mode" = test ]; then
  ctest --test-dir build --output-on-failure -j"$jobs"
else
  if [ -x build/app/quillmoor ]; then
    exec build/app/quillmoor
  else
    echo "Built. The player is not there yet; build/tools/ holds what exists so far."
  fi
fi
