#!/usr/bin/env bash
# Runs one fuzz target the way the test command does: from its seeds, with a
# fixed random seed and a fixed number of runs, so that the run repeats.
# usage: run_fuzz_target.sh TARGET RUNS DICTIONARY SEED_DIR...
# New inputs go to a scratch folder that is removed afterwards; a crash leaves
# its input in the current folder (crash-*, leak-*, timeout-*, oom-*).
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: $0 TARGET RUNS DICTIONARY SEED_DIR..." >&2
  exit 2
fi
target=$1 runs=$2 dictionary=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$target" -seed=1 -runs="$runs" -max_len=4096 -dict="$dictionary" -timeout=20 -print_final_stats=1 \
     "$scratch" "$@"
