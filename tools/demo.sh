#!/usr/bin/env bash
# The demo: builds the programs and a demo installation (a real Java runtime
# made with jlink, the encrypted demo application, a plugin waiting for
# promotion and a pending version package) and starts it through the launcher.
#
#   bash tools/demo.sh [--fresh] [--windows | --target host|windows]
#
# Run it again to see the installation as the last run left it: upgrade
# applied, runtime rebuilt, plugins promoted. --fresh lays it out anew.
# --windows builds the same installation from the windows build, with the
# stand-in JVM as its Java, and runs it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

target=host
fresh=()
while (($#)); do
    case "$1" in
    --fresh) fresh=(--fresh) ;;
    --windows) target=windows ;;
    --target) target=${2:-}; shift ;;
    --target=*) target=${1#--target=} ;;
    -h | --help) sed -n '2,11p' "$0" | cut -c3-; exit 0 ;;
    *) echo "demo: unknown argument: $1" >&2; exit 64 ;;
    esac
    shift
done
case "$target" in
host | windows) ;;
*) echo "demo: unknown target: $target (host or windows)" >&2; exit 64 ;;
esac

bash tools/install-packages.sh

# The host preset's tree, which tools/test-all.sh builds too, so one build
# serves both; its packaging tool also packages the windows starter.
host_build=build/host
if [ ! -f "$host_build/build.ninja" ]; then
    cmake --preset host
fi
cmake --build --preset host -j2

layout=(--package-tool "$host_build/stage/tools/velmora-package")
if [ "$target" = windows ]; then
    win_build=build/windows
    if [ ! -f "$win_build/build.ninja" ]; then
        bash tools/build-windows-deps.sh
        cmake --preset windows
    fi
    cmake --build --preset windows -j2
    work=build/demo-windows
    layout+=(--stage "$win_build/stage" --stand-in-jvm "$win_build/test-programs/fake_jvm.exe")
else
    work=build/demo
    layout+=(--stage "$host_build/stage")
fi
/usr/bin/python3 tools/demo_layout.py "${layout[@]}" --work "$work" "${fresh[@]}"

status=0
if [ "$target" = windows ]; then
    launcher=$work/install/launcher.exe
    # Beside the demo, not in it: --fresh starts the installation over, not Wine.
    prefix=$PWD/build/demo-wine
    echo "demo: starting $launcher under Wine"
    /usr/bin/python3 tools/demo_console.py tests/wine/run.sh "$prefix" "$launcher" || status=$?
    bash tests/wine/stop.sh "$prefix"
else
    launcher=$work/install/launcher
    echo "demo: starting $launcher"
    # No console input: a fatal stop reports and ends instead of waiting.
    "$launcher" </dev/null || status=$?
fi
if ((status != 0)); then
    echo "demo: the launcher ended with status $status" >&2
fi
exit "$status"
