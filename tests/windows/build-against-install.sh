#!/usr/bin/env bash
# The Windows package as a provider author gets it. Runs the README's **Providers.** commands as
# it writes them, with only its prefixes replaced: from a copy of the repository's root, the
# install of the build tree BUILD and the example provider built against it with the
# repository's toolchain file; then, from a provider project outside the repository, the build
# with the toolchain file the package installs. Then unpacks the zip that cpack makes, checks its
# layout, and builds the provider against the unpacked tree alone, with the zip's toolchain file.
# Each provider runs, under Wine, the provider test and the reload test of TEST_PROGRAM on the
# DLLs of the tree it was built against: built as an author builds it, it must leave nothing
# behind at unload either.
#
#   build-against-install.sh BUILD SOURCE VERSION TEST_PROGRAM WINE
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
version=$3
test_program=$4
wine=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# readme NAME DIR PREFIX: runs the commands on standard input, the README's text, in DIR, with
# the README's prefix /opt/editor-windows replaced by PREFIX.
readme() {
  local commands
  commands=$(sed -e "s|/opt/editor-windows|$3|g")
  (cd "$2" && bash -euo pipefail -c "$commands") > "$work/$1.log" 2>&1 \
    || fail "$1: the README's commands failed in $2:"$'\n'"$commands"$'\n'"$(cat "$work/$1.log")"
  ! grep -i 'warning' "$work/$1.log" \
    || fail "$1: the README's commands warned (above):"$'\n'"$commands"
}

# check_provider NAME PROVIDER_BUILD PREFIX TOOLCHAIN: the provider was configured with
# TOOLCHAIN and found the package at PREFIX, no other copy of it; it runs, in an editor's folder
# with PREFIX's DLLs, the provider and reload tests.
check_provider() {
  local name=$1 provider=$2 prefix=$3 toolchain=$4 found used
  found=$(sed -n 's/^EditorModuleRTS_DIR:PATH=//p' "$provider/CMakeCache.txt")
  [ "$(realpath -m "$found")" = "$(realpath "$prefix")/lib/cmake/EditorModuleRTS" ] \
    || fail "$name: the provider found the package at $found, not under $prefix"
  used=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$provider/CMakeCache.txt")
  [ "$(realpath -m "$used")" = "$(realpath "$toolchain")" ] \
    || fail "$name: the provider was configured with the toolchain file $used, not $toolchain"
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

# A copy of the repository's root, with what the commands read: the example provider, the
# toolchain file, and the build tree where the README has it.
repo="$work/repo"
mkdir -p "$repo/cmake" "$repo/build"
cp -R "$source/examples" "$repo/examples"
cp -R "$source/cmake/toolchains" "$repo/cmake/toolchains"
ln -s "$build" "$repo/build/windows"
prefix="$work/editor-windows"

readme repository "$repo" "$prefix" <<'README'
cmake --install build/windows --prefix /opt/editor-windows
cmake -S examples -B build-example-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      --toolchain "$PWD/cmake/toolchains/mingw-w64-posix.cmake" -DCMAKE_PREFIX_PATH=/opt/editor-windows
cmake --build build-example-windows
README
check_provider repository "$repo/build-example-windows" "$prefix" \
  "$repo/cmake/toolchains/mingw-w64-posix.cmake"

installed_toolchain="$prefix/share/EditorModuleRTS/toolchains/mingw-w64-posix.cmake"
cmp -s "$installed_toolchain" "$source/cmake/toolchains/mingw-w64-posix.cmake" \
  || fail "the install holds no copy of cmake/toolchains/mingw-w64-posix.cmake at $installed_toolchain"

# The provider's own project, outside the repository: the README's commands for it.
provider_commands=$(cat <<'README'
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      --toolchain /opt/editor-windows/share/EditorModuleRTS/toolchains/mingw-w64-posix.cmake \
      -DCMAKE_PREFIX_PATH=/opt/editor-windows
cmake --build build-windows
README
)
cp -R "$source/examples" "$work/provider"
readme installed "$work/provider" "$prefix" <<< "$provider_commands"
check_provider installed "$work/provider/build-windows" "$prefix" "$installed_toolchain"

# The zip: the only package of a Windows build, named and laid out as Windows users expect.
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log" 2>&1 \
  || fail "cpack failed: $(cat "$work/cpack.log")"
made=$(cd "$work/packages" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
zip_name="EditorModuleRTS-$version-win64.zip"
[ "$made" = "$zip_name" ] || fail "cpack made [$made], not $zip_name alone"
zip="$work/packages/$zip_name"
unzip -Z1 "$zip" > "$work/zip.list" || fail "$zip_name is no zip archive"
top=$(sed 's|/.*||' "$work/zip.list" | sort -u)
[ "$top" = "EditorModuleRTS-$version-win64" ] \
  || fail "$zip_name does not unpack into one folder EditorModuleRTS-$version-win64: [$top]"
mkdir "$work/opt"
unzip -q "$zip" -d "$work/opt"
unpacked="$work/opt/$top"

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

# The provider against the unpacked tree alone: the installed copy is gone.
rm -rf "$prefix" "$work/provider"
cp -R "$source/examples" "$work/provider"
readme zip "$work/provider" "$unpacked" <<< "$provider_commands"
check_provider zip "$work/provider/build-windows" "$unpacked" \
  "$unpacked/share/EditorModuleRTS/toolchains/mingw-w64-posix.cmake"
