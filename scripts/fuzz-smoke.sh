#!/usr/bin/env bash
# Runs every fuzz target for a short while over its seed corpus: enough to
# keep the targets building and to catch a regression the seeds reach.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-20}

status=0
for target in "$build"/tests/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  log="$build/$name-fuzz.log"
  if "$target" "$work" "tests/fuzz/corpus/$name" -max_total_time="$seconds" -rss_limit_mb=1024 \
      -timeout=10 -artifact_prefix="$work/" > "$log" 2>&1; then
    echo "fuzz $name: $(grep -E '^Done' "$log")"
  else
    echo "fuzz $name: FAILED (see $log; inputs in $work)"
    tail -n 30 "$log"
    status=1
    continue
  fi
  rm -rf "$work"
done
exit $status
