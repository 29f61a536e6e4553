#!/usr/bin/env bash
# Ends the Wine server of the prefix PREFIX and every process in it:
# stop.sh PREFIX
set -uo pipefail
export WINEPREFIX=$(realpath -m "$1")
[ -d "$WINEPREFIX" ] || exit 0
/usr/lib/wine/wineserver -k 2>/dev/null
exit 0
