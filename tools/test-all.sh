#!/usr/bin/env bash
# Everything from a fresh machine to a tested system: packages, the static
# Windows dependencies, both targets built, every test of both run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-packages.sh

cmake --preset host
cmake --build --preset host
ctest --preset host

if [ -x tools/build-windows-deps.sh ]; then
  bash tools/build-windows-deps.sh
  cmake --preset windows
  cmake --build --preset windows
  ctest --preset windows
fi
