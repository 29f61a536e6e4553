#!/usr/bin/env bash
# Formatting and static analysis of the project's C++ sources, against the
# compile commands of a configured build (default: build/host).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/host}

mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/fuzz/corpus/')
clang-format --dry-run --Werror "${sources[@]}"

mapfile -t units < <(git ls-files '*.cpp' | grep -v -e '^platform/windows/' -e '^tests/unit/windows_' \
  -e '^tests/fuzz/' -e '^tests/programs/exit_code')
run-clang-tidy -quiet -p "$build" "${units[@]}" > "$build/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u
  exit 1
}
echo "lint: clean"
