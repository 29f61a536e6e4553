#!/usr/bin/env bash
# Shows the windows tests that passed only on a second run: second_runs.sh
# BUILD_DIR. A product path that fails now and then must not hide behind
# the reruns that Wine's own one-off failures need.
set -uo pipefail
build=$1
echo
if [ -s "$build/second-runs.log" ]; then
    echo "Windows tests that passed only on their second run (what the first run"
    echo "said is in wine-reruns.log, e2e-reports.log and the ctest log in $build):"
    sed 's/^/  /' "$build/second-runs.log"
else
    echo "No windows test passed only on a second run."
fi
