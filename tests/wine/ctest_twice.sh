#!/usr/bin/env bash
# Runs the windows tests: ctest_twice.sh BUILD_DIR CTEST_ARG...
#
# In CI, Wine 8.0 now and then fails to run or to end a program, something
# thousands of runs here never showed (run_gtest.sh and tests/e2e/e2e.cmake
# retry the cases seen so far). So a test that fails runs once more, and
# fails the run only when it fails again; one that passes then is added to
# second-runs.log in BUILD_DIR, beside what run_gtest.sh and the black-box
# suite add there. The run starts with none of the logs of an earlier one.
set -uo pipefail
build=$1
shift
rm -f "$build/second-runs.log" "$build/wine-reruns.log" "$build/e2e-reports.log"

ctest "$@" && exit 0
failed=$(sed 's/^[0-9]*://' "$build/Testing/Temporary/LastTestsFailed.log")
ctest "$@" --rerun-failed || exit
while read -r name; do
    echo "ctest: $name" >>"$build/second-runs.log"
done <<<"$failed"
