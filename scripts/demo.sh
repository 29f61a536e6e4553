#!/usr/bin/env bash
# The demo: builds the programs and a demo installation of release 1.0.0 (a
# real Java runtime made with jlink, the encrypted demo application, a plugin
# waiting for promotion) and the vendor's version package of release 1.1.0,
# made with velmora-package version-package and signed with the vendor's key,
# whose public half the installed starter trusts. It starts the installation
# through its launcher, then delivers the package as the service would after a
# download and starts the launcher again, which applies it; velmora-package
# verify ends it.
#
#   bash scripts/demo.sh [--fresh] [--windows | --target host|windows]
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
    -h | --help) sed -n '2,16p' "$0" | cut -c3-; exit 0 ;;
    *) echo "demo: unknown argument: $1" >&2; exit 64 ;;
    esac
    shift
done
case "$target" in
host | windows) ;;
*) echo "demo: unknown target: $target (host or windows)" >&2; exit 64 ;;
esac

bash scripts/install-packages.sh

# The host preset's tree, which scripts/test-all.sh builds too, so one build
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
        bash scripts/build-windows-deps.sh
        cmake --preset windows
    fi
    cmake --build --preset windows -j2
    work=build/demo-windows
    layout+=(--stage "$win_build/stage" --stand-in-jvm "$win_build/test-programs/fake_jvm.exe")
else
    work=build/demo
    layout+=(--stage "$host_build/stage")
fi
/usr/bin/python3 scripts/demo_layout.py "${layout[@]}" --work "$work" "${fresh[@]}"

install=$work/install
package_tool=$host_build/stage/tools/velmora-package
if [ "$target" = windows ]; then
    launcher=$install/launcher.exe
    # Beside the demo, not in it: --fresh starts the installation over, not Wine.
    prefix=$PWD/build/demo-wine
    trap 'bash tests/wine/stop.sh "$prefix"' EXIT
    # The launcher under Wine, with a console of its own.
    start_launcher() { /usr/bin/python3 scripts/demo_console.py tests/wine/run.sh "$prefix" "$launcher"; }
else
    launcher=$install/launcher
    # No console input: a fatal stop reports and ends instead of waiting.
    start_launcher() { "$launcher" </dev/null; }
fi

status=0
echo "demo: starting $launcher"
start_launcher || status=$?

package=$(cat "$work/upgrade-package")
if ((status == 0)) && [ ! -e "$install/version/$package" ]; then
    echo "demo: the service has downloaded $package: into version/, named in version-task.txt"
    echo "demo: it is signed as release 1.1.0 with $work/signing-key.pem; the starter trusts its public half"
    mkdir -p "$install/version"
    cp "$work/$package" "$install/version/$package"
    printf '%s' "$package" >"$install/version-task.txt"
    echo "demo: starting $launcher again"
    start_launcher || status=$?
fi
if ((status != 0)); then
    echo "demo: the launcher ended with status $status" >&2
    exit "$status"
fi

echo "demo: velmora-package verify --root $install"
"$package_tool" verify --root "$install" --password-file "$work/password"
