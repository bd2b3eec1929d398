#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing; with --bench,
# those of the benchmarks too; with --windows, those of the Windows cross-build (MinGW-w64 with
# posix threads, GoogleTest's sources, LLVM's tools for the MSVC x64 ABI) and of its tests (Wine).
# The two options may be given together; any other is refused, with exit status 2.
set -euo pipefail

PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev gdb binutils
  valgrind abigail-tools nlohmann-json3-dev libcli11-dev libseccomp-dev help2man
  pkg-config dpkg-dev file lintian # the package test: pkg-config, cpack's DEB generator, lintian
  git python3) # the README test
bench=false
windows=false
for option in "$@"; do
  case $option in
  --bench) bench=true ;;
  --windows) windows=true ;;
  *)
    echo "install-deps.sh: unknown option $option" >&2
    echo "usage: install-deps.sh [--bench] [--windows]" >&2
    exit 2
    ;;
  esac
done
if $bench; then
  PACKAGES+=(libbenchmark-dev libabsl-dev libeigen3-dev libglm-dev gnuplot-nox)
fi
if $windows; then
  PACKAGES+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    binutils-mingw-w64-x86-64 googletest wine wine64
    llvm lld # the MSVC x64 ABI: names (llvm-objdump, llvm-nm), import libraries, lld-link
    unzip) # the zip's test
fi

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
