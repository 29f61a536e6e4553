#!/usr/bin/env bash
# Everything from a fresh machine to a tested system: packages, the static
# Windows dependencies, both targets built, every test of both run, the
# fuzz targets run briefly, and formatting and static analysis checked.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh

cmake --preset host
cmake --build --preset host
ctest --preset host

bash scripts/build-windows-deps.sh
cmake --preset windows
cmake --build --preset windows
# A windows test that fails runs once more (Wine's one-off failures, see the
# script); whatever passed only then is listed last, however the run ends.
trap 'bash tests/wine/second_runs.sh build/windows' EXIT
bash tests/wine/ctest_twice.sh build/windows --preset windows

cmake --preset fuzz
cmake --build --preset fuzz
bash scripts/fuzz-smoke.sh build/fuzz

bash scripts/lint.sh build/host build/windows
