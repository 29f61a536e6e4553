#!/usr/bin/env bash
# Formatting and static analysis of the project's C++ sources, against the
# compile commands of the configured builds: build/host for everything shared
# and the POSIX backend, build/windows (when configured) for the Win32 files;
# and the documentation's links, which need no build.
set -euo pipefail
cd "$(dirname "$0")/.."
host=${1:-build/host}
windows=${2:-build/windows}

/usr/bin/python3 scripts/check_docs.py

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

windows_only='^(platform/windows/|tests/unit/platform/windows_|tests/programs/(exit_code|hold_file|debug_run))'
mapfile -t host_units < <(git ls-files '*.cpp' | grep -v -E "$windows_only|^tests/fuzz/")
mapfile -t windows_units < <(git ls-files '*.cpp' | grep -E "$windows_only")

tidy() {
  local build=$1; shift
  run-clang-tidy -quiet -p "$build" "$@" > "$build/clang-tidy.log" 2>&1 || {
    sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E 'warning:|error:' | sort -u
    return 1
  }
}

tidy "$host" "${host_units[@]}"
if [ -f "$windows/compile_commands.json" ]; then
  # clang does not know the MinGW toolchain's C++ headers by itself, nor
  # every warning of GCC's that the build turns off (-Wno-restrict).
  cxx=/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++
  tidy "$windows" -extra-arg=--target=x86_64-w64-mingw32 -extra-arg=-nostdinc++ \
    -extra-arg=-Wno-unknown-warning-option \
    -extra-arg=-isystem$cxx -extra-arg=-isystem$cxx/x86_64-w64-mingw32 \
    -extra-arg=-isystem$cxx/backward "${windows_units[@]}"
fi
echo "lint: clean"
