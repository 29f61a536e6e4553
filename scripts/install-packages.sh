#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmark and the
# demo need. Safe to run again; it only asks apt for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build pkgconf g++ clang clang-format clang-tidy libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev
  libyaml-dev libzip-dev zlib1g-dev libisal-dev libssl-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm dpkg-dev wine64
  python3-pytest python3-pytest-rerunfailures python3-pytest-xdist
  libarchive-tools unzip time default-jdk-headless
  strace fuse3 python3-fusepy openssl osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
