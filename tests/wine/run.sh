#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix PREFIX (created on first
# use):  run.sh PREFIX PROGRAM [ARG...]
#
# The first wine process of a prefix starts the server and Wine's helper
# processes, which keep its standard handles open for as long as they live;
# a caller reading those through pipes (ctest, ninja, pytest) would then wait
# for them. So the server is started persistent and warmed up once with every
# standard handle on the null device; tests/wine/stop.sh ends it.
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1")
shift
# Wine's own messages would mix with what the programs print, unless the
# caller asks for some (run_gtest.sh does).
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install Mono or Gecko while the prefix is created.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine_dir=/usr/lib/wine

mkdir -p "$WINEPREFIX"
(
    flock 9
    # Status 0: a new server, so nothing runs in the prefix yet; 2: running.
    # What starts here outlives this script: it must not hold the lock.
    if "$wine_dir/wineserver" -p </dev/null >/dev/null 2>&1 9>&-; then
        "$wine_dir/wine64" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$WINEPREFIX.lock"
exec "$wine_dir/wine64" "$@"
