#!/usr/bin/env bash
# Everything from a fresh machine to a tested system: packages, the static
# Windows dependencies, both targets built, every test of both run, the
# fuzz targets run briefly, and formatting and static analysis checked.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh

cmake --preset host
cmake --build --preset host
ctest --preset host

bash tools/build-windows-deps.sh
cmake --preset windows
cmake --build --preset windows
# In CI, Wine 8.0 now and then fails to run or to end a program, something
# thousands of runs here never showed (tests/wine/run_gtest.sh and
# tests/e2e/e2e.cmake retry the cases seen so far). So a windows test that
# fails runs once more, and fails the build only when it fails again.
ctest --preset windows || ctest --preset windows --rerun-failed

cmake --preset fuzz
cmake --build --preset fuzz
bash tools/fuzz-smoke.sh build/fuzz

bash tools/lint.sh build/host build/windows
