#!/usr/bin/env bash
# Runs a GoogleTest program under Wine like run.sh, with the same arguments:
# run_gtest.sh PREFIX PROGRAM [ARG...]
#
# In CI, Wine 8.0 once ended a unit test in a hundredth of a second with a
# failure and no output at all, a third of the time it takes to start any
# program, and thousands of runs here did not repeat it. A GoogleTest program
# prints "Running main() from" before anything else (also when listing its
# tests), so a failed run without that line never got to the program's main,
# or lost its buffered output in a crash. Such a run gets one more try; the
# first one is logged to wine-reruns.log beside the prefix, with what Wine
# said: its error messages are on here, which no passing unit test prints.
# A second failure of any kind stands; a second run that passes is added to
# second-runs.log there too, which scripts/test-all.sh shows at its end.
set -uo pipefail
runner="$(dirname "$0")/run.sh"
log="$(dirname "$(realpath -m "$1")")/wine-reruns.log"
second_runs="$(dirname "$(realpath -m "$1")")/second-runs.log"
export WINEDEBUG=${WINEDEBUG:--all,err+all}

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

attempt() {
    "$runner" "$@" >"$out" 2>"$err"
}

attempt "$@"
status=$?
if [ "$status" -ne 0 ] && ! grep -q '^Running main() from' "$out"; then
    {
        echo "Wine did not run ${*:2}: status $status; running it again"
        echo "standard output:"
        cat "$out"
        echo "standard error:"
        cat "$err"
    } | tee -a "$log" >&2
    attempt "$@"
    status=$?
    echo "second run of ${*:2}: status $status" >>"$log"
    if [ "$status" -eq 0 ]; then
        echo "unit: ${*:2}" >>"$second_runs"
    fi
fi
cat "$out"
cat "$err" >&2
exit "$status"
