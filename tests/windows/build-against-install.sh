#!/usr/bin/env bash
# The Windows package as a provider author gets it: checks what the README's Windows commands
# made when the test readme-windows ran them, as written, in the copy COPY (COPY/repo, the
# repository's root; COPY/home, HOME): the install of the build tree at ~/editor-windows and the
# example provider built against it from the repository's root with the repository's toolchain
# file; the provider's own project (~/provider) built against it with the toolchain file the
# package installs; the zip that cpack made, its layout, and the provider built against the
# unpacked zip alone, with the zip's toolchain file. Each provider runs, under Wine, the
# provider test and the reload test of TEST_PROGRAM on the DLLs of the tree it was built
# against: built as an author builds it, it must leave nothing behind at unload either.
#
#   build-against-install.sh COPY SOURCE VERSION TEST_PROGRAM WINE
set -euo pipefail
copy=$(realpath "$1")
source=$(realpath "$2")
version=$3
test_program=$4
wine=$5
repo="$copy/repo"
home="$copy/home"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check_provider NAME PROVIDER_BUILD PREFIX TOOLCHAIN [OTHER]: the provider was configured with
# TOOLCHAIN and found the package at PREFIX, no other copy of it, and its build files name
# nothing under OTHER, another copy; it runs, in an editor's folder with PREFIX's DLLs, the
# provider and reload tests.
check_provider() {
  local name=$1 provider=$2 prefix=$3 toolchain=$4 other=${5:-} found used
  [ -f "$provider/CMakeCache.txt" ] || fail "$name: the README's commands configured no $provider"
  found=$(sed -n 's/^EditorModuleRTS_DIR:PATH=//p' "$provider/CMakeCache.txt")
  [ "$(realpath -m "$found")" = "$(realpath "$prefix")/lib/cmake/EditorModuleRTS" ] \
    || fail "$name: the provider found the package at $found, not under $prefix"
  used=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$provider/CMakeCache.txt")
  [ "$(realpath -m "$used")" = "$(realpath "$toolchain")" ] \
    || fail "$name: the provider was configured with the toolchain file $used, not $toolchain"
  if [ -n "$other" ] && grep -l -F "$other/" "$provider/CMakeCache.txt" "$provider/build.ninja"
  then
    fail "$name: the provider's build files (above) name $other, not only $prefix"
  fi
  [ -f "$provider/ExampleTypes.dll" ] || fail "$name: no ExampleTypes.dll in $provider"

  # The editor's folder: its program beside the package's DLLs and the provider.
  local editor="$work/editor-$name"
  mkdir "$editor"
  cp "$prefix"/bin/*.dll "$provider/ExampleTypes.dll" "$test_program" "$editor/"
  "$wine" "$editor/$(basename "$test_program")" \
    --gtest_filter=DllUnloadTest.AProviderRecordsAtLoadAndItsObjectsComeFromMemoryLib:ReloadTest.* \
    > "$work/$name-run.log" 2>&1 \
    || fail "$name: the provider tests failed under Wine:"$'\n'"$(cat "$work/$name-run.log")"
  grep -q '^\[  PASSED  \] [1-9]' "$work/$name-run.log" \
    || fail "$name: the provider tests ran no test:"$'\n'"$(cat "$work/$name-run.log")"
  echo "$name: the example provider builds, works and reloads cleanly"
}

# From the repository's root, against the install, with the repository's toolchain file.
prefix="$home/editor-windows"
check_provider repository "$repo/build-example-windows" "$prefix" \
  "$repo/cmake/toolchains/mingw-w64-posix.cmake"

# The provider's own project, against the install, with the toolchain file it holds.
installed_toolchain="$prefix/share/EditorModuleRTS/toolchains/mingw-w64-posix.cmake"
cmp -s "$installed_toolchain" "$source/cmake/toolchains/mingw-w64-posix.cmake" \
  || fail "the install holds no copy of cmake/toolchains/mingw-w64-posix.cmake at $installed_toolchain"
check_provider installed "$home/provider/build-windows" "$prefix" "$installed_toolchain"

# The zip: the only package of a Windows build, named and laid out as Windows users expect.
packages="$repo/build/windows/packages"
made=$(cd "$packages" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
zip_name="EditorModuleRTS-$version-win64.zip"
[ "$made" = "$zip_name" ] || fail "cpack made [$made], not $zip_name alone"
zip="$packages/$zip_name"
unzip -Z1 "$zip" > "$work/zip.list" || fail "$zip_name is no zip archive"
top=$(sed 's|/.*||' "$work/zip.list" | sort -u)
[ "$top" = "EditorModuleRTS-$version-win64" ] \
  || fail "$zip_name does not unpack into one folder EditorModuleRTS-$version-win64: [$top]"
unpacked="$home/$top"
[ -d "$unpacked" ] || fail "the README's commands unpacked no $top into $home"

files_of() { (cd "$1" && find . -type f -o -type l | sort); }
files_of "$prefix" | diff -u - <(files_of "$unpacked") \
  || fail "$zip_name holds other files than cmake --install writes (above)"
for file in bin/EditorModuleRTS.dll bin/MemoryLib.dll bin/BSU.dll bin/editor-module-probe.exe \
    lib/libEditorModuleRTS.dll.a lib/libMemoryLib.dll.a lib/libBSU.dll.a \
    lib/EditorModuleRTS.lib lib/MemoryLib.lib lib/BSU.lib \
    lib/EditorModuleRTS.def lib/MemoryLib.def lib/BSU.def \
    include/EditorModuleRTS/module/IEditorModule.h \
    include/EditorModuleRTS/registrator/DelayedTypeRegistration.h \
    lib/cmake/EditorModuleRTS/EditorModuleRTSConfig.cmake \
    lib/cmake/EditorModuleRTS/EditorModuleRTSConfigVersion.cmake \
    share/EditorModuleRTS/toolchains/mingw-w64-posix.cmake LICENSE; do
  [ -f "$unpacked/$file" ] || fail "$zip_name holds no $top/$file"
done
cmp -s "$unpacked/LICENSE" "$source/LICENSE" || fail "$zip_name's LICENSE is not the project's"
# The CMake package's imported targets link through MinGW's import libraries, which the zip
# holds, for the configuration it was built in.
implibs=$(sed -n 's|^ *IMPORTED_IMPLIB_[A-Z]* "${_IMPORT_PREFIX}/\(.*\)"$|\1|p' \
  "$unpacked"/lib/cmake/EditorModuleRTS/EditorModuleRTSTargets-*.cmake | sort | tr '\n' ' ')
[ "$implibs" = "lib/libBSU.dll.a lib/libEditorModuleRTS.dll.a lib/libMemoryLib.dll.a " ] \
  || fail "$zip_name's imported targets name the import libraries [$implibs]"
for implib in $implibs; do
  [ -f "$unpacked/$implib" ] || fail "$zip_name's imported targets name $implib, which it lacks"
done

# The provider against the unpacked zip alone: its build names nothing of the installed copy.
check_provider zip "$home/provider/build-windows-zip" "$unpacked" \
  "$unpacked/share/EditorModuleRTS/toolchains/mingw-w64-posix.cmake" "$prefix"
