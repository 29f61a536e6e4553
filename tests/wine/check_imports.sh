#!/usr/bin/env bash
# Fails when a Windows executable imports a DLL beyond three of the system's
# known DLLs, which Windows always takes from its system directory: the
# product is shipped as bare executables, and any other imported DLL would be
# looked for beside them first, where someone could plant one.
#   check_imports.sh EXE...
set -euo pipefail
allowed='^(kernel32|advapi32|msvcrt)\.dll$'
status=0
for exe in "$@"; do
    if [ ! -f "$exe" ]; then
        echo "$exe is missing" >&2
        status=1
        continue
    fi
    mapfile -t dlls < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
    echo "$(basename "$exe"): ${dlls[*]}"
    for dll in "${dlls[@]}"; do
        if ! grep -qiE "$allowed" <<<"$dll"; then
            echo "$(basename "$exe") imports $dll: only KERNEL32, ADVAPI32 and msvcrt may be" >&2
            status=1
        fi
    done
done
exit $status
