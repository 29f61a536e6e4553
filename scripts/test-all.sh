#!/usr/bin/env bash
# Everything from a fresh machine to a tested system: packages, the static
# Windows dependencies, both targets built, every test of both run, a plain
# Release build of the host compiled (no preset tests it otherwise), the fuzz
# targets run briefly, and formatting and static analysis checked.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh

cmake --preset host
cmake --build --preset host

# The windows build needs nothing of the host's tests, so it runs while they
# do; its output waits in a log of its own and is shown once both have ended.
mkdir -p build
windows_log=build/windows-build.log
(bash scripts/build-windows-deps.sh && cmake --preset windows && cmake --build --preset windows) \
  >"$windows_log" 2>&1 &
windows_build=$!
host_status=0
ctest --preset host || host_status=$?
windows_status=0
wait "$windows_build" || windows_status=$?
cat "$windows_log"
if [ "$host_status" -ne 0 ] || [ "$windows_status" -ne 0 ]; then
  exit 1
fi

# A windows test that fails runs once more (Wine's one-off failures, see the
# script); whatever passed only then is listed last, however the run ends.
trap 'bash tests/wine/second_runs.sh build/windows' EXIT
bash tests/wine/ctest_twice.sh build/windows --preset windows

# Packagers build Release, with optimisations no tested preset has on the
# host's compiler: compiled only, so that a warning of theirs cannot stop it.
cmake --preset release
cmake --build --preset release

cmake --preset fuzz
cmake --build --preset fuzz
bash scripts/fuzz-smoke.sh build/fuzz

bash scripts/lint.sh build/host build/windows
