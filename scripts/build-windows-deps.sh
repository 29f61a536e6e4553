#!/usr/bin/env bash
# Builds the static libraries of the windows target into build/deps/windows:
# libyaml, libzip (over MinGW's zlib), ISA-L and GoogleTest. Debian ships no
# MinGW build of the first three, so their Debian source packages are built
# with the project's own toolchain file. Each library leaves a stamp, so a
# second run only checks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/build/deps
prefix=$deps/windows
sources=$deps/src
stamps=$prefix/.built
toolchain=$root/cmake/mingw-w64.cmake
jobs=2

built() { [ -e "$stamps/$1" ]; }
mark_built() { mkdir -p "$stamps" && touch "$stamps/$1"; }

# apt with a state of its own: the machine's package lists are neither read
# nor written, so an update here cannot empty or age them.
private_apt() {
    local state=$deps/apt
    apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$state/parts" \
        -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" "$@"
}

write_source_entry() {
    local state=$deps/apt
    mkdir -p "$state/parts" "$state/lists/partial" "$state/cache/archives/partial"
    # The machine's Debian entry (its mirror and keyring), for sources of the
    # release itself.
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /URIs:[^\n]*debian\/?(\n|$)/ { print; exit }' \
        /etc/apt/sources.list.d/debian.sources |
        sed -e 's/^Types:.*/Types: deb-src/' -e 's/^Suites:.*/Suites: bookworm/' \
            >"$state/parts/debian-src.sources"
    grep -q '^URIs:' "$state/parts/debian-src.sources"
}

# Unpacks Debian source package $1 into $sources/$1 once.
fetch_source() {
    local package=$1
    [ -d "$sources/$package" ] && return
    if [ ! -e "$deps/apt/updated" ]; then
        write_source_entry
        private_apt update
        touch "$deps/apt/updated"
    fi
    mkdir -p "$sources/download"
    # apt downloads as its own unprivileged user where it can write.
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
        chown _apt "$sources/download"
    fi
    (cd "$sources/download" && private_apt source --download-only "$package")
    local dsc
    dsc=$(ls "$sources/download/${package}_"*.dsc | head -n 1)
    dpkg-source -x "$dsc" "$sources/$package.partial"
    mv "$sources/$package.partial" "$sources/$package"
}

cmake_install() {
    local name=$1 source_dir=$2
    shift 2
    local build_dir=$deps/build/$name
    rm -rf "$build_dir"
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVELMORA_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
    cmake --build "$build_dir" -j"$jobs"
    cmake --install "$build_dir"
}

build_libyaml() {
    fetch_source libyaml
    cmake_install libyaml "$sources/libyaml" -DBUILD_TESTING=OFF -DINSTALL_CMAKE_DIR=lib/cmake/yaml
}

build_libzip() {
    fetch_source libzip
    cmake_install libzip "$sources/libzip" \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_isal() {
    fetch_source libisal
    local build_dir=$deps/build/isal
    rm -rf "$build_dir"
    cp -r "$sources/libisal" "$build_dir"
    # Its autotools build wants yasm for MinGW; the plain makefile takes nasm.
    make -C "$build_dir" -f Makefile.unx -j"$jobs" lib arch=mingw \
        CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar AS=nasm
    mkdir -p "$prefix/lib" "$prefix/include/isa-l"
    cp "$build_dir/bin/isa-l.a" "$prefix/lib/libisal.a"
    # Laid out as Debian installs it: <isa-l/igzip_lib.h> and its siblings.
    cp "$build_dir/include/"*.h "$prefix/include/isa-l/"
}

build_googletest() {
    cmake_install googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

for library in libyaml libzip isal googletest; do
    if ! built "$library"; then
        "build_$library"
        mark_built "$library"
    fi
done
echo "windows dependencies ready in $prefix"
