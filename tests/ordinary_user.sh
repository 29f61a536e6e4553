#!/usr/bin/env bash
# Runs the tests of permission bits as an ordinary user. Root ignores those
# bits, so run as root (as the suite is here and in CI) such a test passes
# whatever the code does with them.
#
#   ordinary_user.sh unit BUILD_DIR GTEST_FILTER
#   ordinary_user.sh e2e BUILD_DIR PYTEST_MARKER
#
# Not run as root, the ordinary run has met the bits already: status 77,
# which ctest counts as a skip. As root, what the tests need is copied into a
# fresh directory owned by the user, so that no directory above the build has
# to be open to it (a clone below /root is not), and the tests run there as
# nobody, with nothing of root's environment and no standard input.
set -euo pipefail
kind=$1
build=$(realpath "$2")
selection=$3
tests=$(realpath "$(dirname "$0")")
user=nobody

if [ "$(id -u)" -ne 0 ]; then
    echo "not run as root: the ordinary run has met the permission bits"
    exit 77
fi

work=$(mktemp -d -p /tmp velmora-as-user.XXXXXX)
trap 'rm -rf "$work"' EXIT
case $kind in
unit)
    cp "$build/tests/unit_tests" "$work/"
    command=("$work/unit_tests" "--gtest_filter=$selection")
    ;;
e2e)
    mkdir "$work/build"
    cp -a "$build/stage" "$build/test-programs" "$work/build/"
    cp -r "$tests/e2e" "$work/e2e"
    # Only the files that hold such tests: the others may need more of the
    # source tree than the copy holds.
    mapfile -t files < <(grep -l "^@pytest.mark.$selection\b" "$work"/e2e/test_*.py)
    command=(/usr/bin/python3 -m pytest -q -p no:cacheprovider -m "$selection" "${files[@]}"
             --target=host --build-dir="$work/build")
    ;;
*)
    echo "unknown kind of test: $kind" >&2
    exit 2
    ;;
esac
mkdir "$work/tmp"
chown -R "$user:$(id -gn "$user")" "$work"
chmod 0755 "$work"

cd "$work"
setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --reset-env \
    env TMPDIR="$work/tmp" PYTHONDONTWRITEBYTECODE=1 "${command[@]}" </dev/null
