#!/usr/bin/env bash
# Fails when a Windows executable imports a DLL that is not part of Windows
# itself: the product is shipped as bare executables.
#   check_imports.sh EXE...
set -euo pipefail
allowed='^(kernel32|advapi32|msvcrt|bcrypt)\.dll$|^api-ms-win-'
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
            echo "$(basename "$exe") needs $dll, which Windows does not provide" >&2
            status=1
        fi
    done
done
exit $status
