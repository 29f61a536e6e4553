#!/usr/bin/env bash
# Fails unless each Windows executable carries the manifest that Windows reads
# at start (resource 1 of type 24: invoker's rights, long paths, Windows 10
# and 11) and a version resource with the given version and names, as the
# resource compiler reads them back from the built file.
#   check_resources.sh VERSION COMPANY EXE DESCRIPTION [EXE DESCRIPTION]...
set -euo pipefail
version=$1
company=$2
shift 2
IFS=. read -r major minor patch <<<"$version"
expected_manifest=(
    '^1 24 '
    'requestedExecutionLevel level=""asInvoker"" uiAccess=""false""'
    '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>'
    'supportedOS Id=""\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}""'
)
status=0
while [ $# -ge 2 ]; do
    exe=$1
    description=$2
    shift 2
    name=$(basename "$exe" .exe)
    if ! resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>&1); then
        echo "$name: no resources: $resources" >&2
        status=1
        continue
    fi
    expected=("${expected_manifest[@]}"
        "FILEVERSION $major, $minor, $patch, 0"
        "PRODUCTVERSION $major, $minor, $patch, 0"
        "VALUE \"FileVersion\", \"$version\""
        "VALUE \"ProductVersion\", \"$version\""
        "VALUE \"CompanyName\", \"$company\""
        "VALUE \"ProductName\", \"[^\"]+\""
        "VALUE \"FileDescription\", \"$description\""
        "VALUE \"OriginalFilename\", \"$name.exe\"")
    missing=0
    for pattern in "${expected[@]}"; do
        if ! grep -qE -- "$pattern" <<<"$resources"; then
            echo "$name: no resource text matching: $pattern" >&2
            missing=1
        fi
    done
    if [ $missing -ne 0 ]; then
        status=1
    else
        echo "$name: manifest and version $version checked"
    fi
done
exit $status
