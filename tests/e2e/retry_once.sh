#!/usr/bin/env bash
# Runs a test script and, when it fails, once more. Wine now and then
# stumbles on a start (seen about once in ten runs, never twice in a row);
# a real difference in the sound fails both times, since every render here
# is deterministic. Exit 77 (skipped) is passed through at once.
set -u
"$@"
code=$?
if [ $code -eq 0 ] || [ $code -eq 77 ]; then exit $code; fi
echo "--- the first attempt failed with status $code; trying once more ---"
"$@"
