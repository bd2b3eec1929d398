#!/usr/bin/env bash
# Checks the package as its users get it: the tree that `cmake --install` writes, and the Debian
# package and the .tar.gz that cpack makes, each unpacked into a folder (nothing is installed on
# the machine). They hold the same files. In the installed tree and in the .deb's: the header
# layout; no path of the build machine in any file; the version everywhere; the probe's manual
# page and completion; the example provider built with CMake and with pkg-config, then probed by
# the package's probe; and a program failing the check of the installed Misc/Geom.h, whose site
# reads as the library's own.
#
#   check-package.sh BUILD SOURCE CXX_COMPILER VERSION
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
compiler=$3
version=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The public headers, by the names consumers include them.
HEADERS=(host/BSU.h host/Compiler.h host/Export.h host/MemoryLib.h host/ObjectBase.h
  host/nstl/String.h module/IEditorModule.h registrator/IEditorModuleRegistrator.h
  registrator/DelayedTypeRegistration.h Misc/Assert.h Misc/DebugServices.h Misc/Geom.h
  host/Unix/Export.h host/Windows/Export.h Misc/Unix/DebugServices.h
  Misc/Windows/DebugServices.h)

cmake --install "$build" --prefix "$work/install" > "$work/install.log"
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log"
deb=$(echo "$work"/packages/*.deb)
tgz=$(echo "$work"/packages/*.tar.gz)
[ -f "$deb" ] && [ -f "$tgz" ] || fail "cpack made no .deb and .tar.gz: $(ls "$work/packages")"
dpkg-deb -x "$deb" "$work/deb"
mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz" --strip-components=1

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"
[[ "$(basename "$tgz")" == *"-$version-"* ]] || fail "$(basename "$tgz") does not carry $version"

files_of() { (cd "$1" && find . -type f -o -type l | sort); }
files_of "$work/install" > "$work/install.files"
for tree in "$work/deb/usr" "$work/tgz"; do
  files_of "$tree" | diff -u "$work/install.files" - \
    || fail "$tree holds other files than cmake --install writes (above)"
done

# cmake_build NAME PREFIX PROJECT BUILD_DIR: builds PROJECT against the package at PREFIX.
cmake_build() {
  cmake -S "$3" -B "$4" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_PREFIX_PATH="$2" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > "$work/configure.log" \
    || fail "$1: $3 did not configure with find_package: $(cat "$work/configure.log")"
  cmake --build "$4" > "$work/build.log" \
    || fail "$1: $3 did not build against the package: $(cat "$work/build.log")"
}

# probe_provider NAME PREFIX PROVIDER: the package's probe lists the provider's types.
probe_provider() {
  local library
  library=$(find "$2" -name libEditorModuleRTS.so)
  "$2/bin/editor-module-probe" --preload "$3" --key Units --unload "$library" \
    > "$work/probe.log" || fail "$1: the probe failed on $3: $(cat "$work/probe.log")"
  grep -q '"CTank"  factory' "$work/probe.log" && grep -q '"CUnitBase"  null factory' \
    "$work/probe.log" && grep -q 'unmapped' "$work/probe.log" \
    || fail "$1: the probe did not list the types of $3: $(cat "$work/probe.log")"
}

# check_site NAME PROGRAM SITE: PROGRAM fails the check, and the reporter names SITE.
check_site() {
  "$2" 2> "$work/site.log" || fail "$1: $2 did not carry on after the failed check"
  [[ "$(cat "$work/site.log")" == "$3: assertion failed: "* ]] \
    || fail "$1: $2 reported its site as: $(cat "$work/site.log") (expected $3)"
}

check_tree() {
  local name=$1 prefix=$2
  echo "== $name"

  [ "$(ls "$prefix/include")" = EditorModuleRTS ] \
    || fail "$name: include/ holds more than EditorModuleRTS/: $(ls "$prefix/include")"
  for header in "${HEADERS[@]}"; do
    [ -f "$prefix/include/EditorModuleRTS/$header" ] \
      || fail "$name: no include/EditorModuleRTS/$header"
  done

  local found
  found=$(grep -rlF -e "$source" -e "$build" "$prefix" || true)
  [ -z "$found" ] || fail "$name: these files hold a path of the build machine:"$'\n'"$found"

  [ "$("$prefix/bin/editor-module-probe" --version)" = "editor-module-probe $version" ] \
    || fail "$name: editor-module-probe --version does not print $version"
  local manual=$prefix/share/man/man1/editor-module-probe.1
  [ -f "$manual" ] || fail "$name: no manual page share/man/man1/editor-module-probe.1"
  grep -qF 'list\-checks' "$manual" && grep -qF "editor-module-probe $version" "$manual" \
    || fail "$name: the manual page does not describe the probe of version $version"
  [ -f "$prefix/share/bash-completion/completions/editor-module-probe" ] \
    || fail "$name: no bash completion share/bash-completion/completions/editor-module-probe"

  # The site of the check, as the library's own site names it.
  local site
  site="Misc/Geom.h:$(grep -n 'MISC_ASSERT(' "$prefix/include/EditorModuleRTS/Misc/Geom.h" \
    | tail -n 1 | cut -d: -f1)"

  cmake_build "$name" "$prefix" "$source/examples" "$work/$name-example"
  probe_provider "$name" "$prefix" "$work/$name-example/libExampleTypes.so"
  cmake_build "$name" "$prefix" "$source/tests/package/failed-check" "$work/$name-check"
  check_site "$name" "$work/$name-check/failed-check" "$site"
  echo "with find_package: the example provider works; a failed check reports $site"

  # With pkg-config alone, finding only this tree's file. A prefix outside the loader's
  # search path needs a RUNPATH to the package's libraries.
  local pkgconfig flags libdir
  pkgconfig=(env PKG_CONFIG_LIBDIR="$(dirname "$(find "$prefix" -name EditorModuleRTS.pc)")"
    pkg-config)
  [ "$("${pkgconfig[@]}" --modversion EditorModuleRTS)" = "$version" ] \
    || fail "$name: pkg-config gives another version than $version"
  flags=$("${pkgconfig[@]}" --cflags --libs EditorModuleRTS)
  libdir=$("${pkgconfig[@]}" --variable=libdir EditorModuleRTS)
  mkdir "$work/$name-pkgconfig"
  # The hidden visibility of editor_library(), without which the probe's exports check finds the
  # package's inline code exported.
  # shellcheck disable=SC2086 # the flags are words
  "$compiler" -std=c++20 -Wall -Wextra -Werror -shared -fPIC -o \
    "$work/$name-pkgconfig/libExampleTypes.so" "$source/examples/ExampleTypes.cpp" $flags \
    -fvisibility=hidden -fvisibility-inlines-hidden -Wl,--no-undefined -Wl,-rpath,"$libdir" \
    || fail "$name: the example did not build with the pkg-config flags: $flags"
  probe_provider "$name" "$prefix" "$work/$name-pkgconfig/libExampleTypes.so"
  # shellcheck disable=SC2086
  "$compiler" -std=c++20 -Wall -Wextra -Werror -o "$work/$name-pkgconfig/failed-check" \
    "$source/tests/package/failed-check/FailedCheck.cpp" $flags -Wl,-rpath,"$libdir" \
    || fail "$name: the failing program did not build with the pkg-config flags: $flags"
  check_site "$name" "$work/$name-pkgconfig/failed-check" "$site"
  echo "with pkg-config: the example provider works; a failed check reports $site"
}

check_tree install "$work/install"
check_tree deb "$work/deb/usr"
echo "the installed tree, the .deb and the .tar.gz hold the same files, version $version"
