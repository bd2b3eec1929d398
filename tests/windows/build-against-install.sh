#!/usr/bin/env bash
# The Windows package as a provider author gets it: checks what the Windows commands of
# docs/provider.md made when the test readme-windows:docs/provider.md ran them, as written, in the
# copy COPY (COPY/repo, the repository's root; COPY/home, HOME): the install of the build tree at
# ~/editor-windows and the example provider built against it from the repository's root with the
# repository's toolchain file; the provider's own project (~/provider) built against it with the
# toolchain file the package installs; the two zips that cpack made, the zip's layout (the guides
# at its top, the probe's manual where its --help says), its binaries stripped and their debug
# information in the debug zip, and the provider built against the unpacked zip alone, with the
# zip's toolchain file. Each provider runs, under Wine, the provider test and the reload test of
# TEST_PROGRAM on the DLLs of the tree it was built against: built as an author builds it, it must
# leave nothing behind at unload either. OBJDUMP is MinGW's objdump, by default the one beside the
# objcopy of COPY/repo/build/windows.
#
#   build-against-install.sh COPY SOURCE VERSION TEST_PROGRAM WINE [OBJDUMP]
set -euo pipefail
copy=$(realpath "$1")
source=$(realpath "$2")
version=$3
test_program=$4
wine=$5
objdump=${6:-}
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
  [ -f "$provider/CMakeCache.txt" ] || fail "$name: the guide's commands configured no $provider"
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

# The zips: the only packages of a Windows build, named and laid out as Windows users expect.
packages="$repo/build/windows/packages"
made=$(cd "$packages" && find . -maxdepth 1 -type f -printf '%f\n' | sort | tr '\n' ' ')
zip_name="EditorModuleRTS-$version-win64.zip"
debug_zip_name="EditorModuleRTS-$version-win64-debug.zip"
expected=$(printf '%s\n' "$zip_name" "$debug_zip_name" | sort | tr '\n' ' ')
[ "$made" = "$expected" ] || fail "cpack made [$made], not [$expected]"
zip="$packages/$zip_name"
unzip -Z1 "$zip" > "$work/zip.list" || fail "$zip_name is no zip archive"
top=$(sed 's|/.*||' "$work/zip.list" | sort -u)
[ "$top" = "EditorModuleRTS-$version-win64" ] \
  || fail "$zip_name does not unpack into one folder EditorModuleRTS-$version-win64: [$top]"
unpacked="$home/$top"
[ -d "$unpacked" ] || fail "the guide's commands unpacked no $top into $home"

files_of() { (cd "$1" && find . -type f -o -type l | sort); }
# No pkg-config files on Windows: they would lack a MinGW provider's flags (cmake/Install.cmake).
[ ! -e "$unpacked/lib/pkgconfig" ] \
  || fail "$zip_name holds pkg-config files: $(cd "$unpacked" && echo lib/pkgconfig/*)"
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
# The guides at the top, as the repository holds them, the probe's manual where its --help says
# the zip has it.
for guide in README.md $(cd "$source" && echo docs/*.md docs/*.png); do
  cmp -s "$unpacked/$guide" "$source/$guide" || fail "$zip_name holds no $top/$guide as it is"
done
"$wine" "$unpacked/bin/editor-module-probe.exe" --help > "$work/help.txt" 2>/dev/null \
  || fail "the zip's editor-module-probe.exe --help failed under Wine"
manual=$(sed -n 's/^ *\([^ ]*probe\.md\) *(the Windows zip)\r*$/\1/p' "$work/help.txt")
[ -n "$manual" ] || fail "the zip's probe's --help names no probe.md in the Windows zip"
[ -f "$unpacked/$manual" ] || fail "the probe's --help names $manual, which $zip_name lacks"
# The CMake package's imported targets link through MinGW's import libraries, which the zip
# holds, for the configuration it was built in.
implibs=$(sed -n 's|^ *IMPORTED_IMPLIB_[A-Z]* "${_IMPORT_PREFIX}/\(.*\)"$|\1|p' \
  "$unpacked"/lib/cmake/EditorModuleRTS/EditorModuleRTSTargets-*.cmake | sort | tr '\n' ' ')
[ "$implibs" = "lib/libBSU.dll.a lib/libEditorModuleRTS.dll.a lib/libMemoryLib.dll.a " ] \
  || fail "$zip_name's imported targets name the import libraries [$implibs]"
for implib in $implibs; do
  [ -f "$unpacked/$implib" ] || fail "$zip_name's imported targets name $implib, which it lacks"
done

# The debug information, as gdb finds it once the debug zip is unpacked over the zip: each
# binary of the zip stripped (no DWARF section, no symbol table), with a .gnu_debuglink naming
# <binary>.debug, which the debug zip holds at the same path, with the CRC-32 the link holds;
# objdump follows the link to the binary's DWARF, as gdb does. The debug zip holds nothing else.
if [ -z "$objdump" ]; then
  objcopy=$(sed -n 's/^CMAKE_OBJCOPY:FILEPATH=//p' "$repo/build/windows/CMakeCache.txt")
  objdump=${objcopy%objcopy}objdump
fi
[ -x "$objdump" ] || fail "no objdump of the toolchain at [$objdump] to read the zip's binaries"
debug_zip="$packages/$debug_zip_name"
unzip -Z1 "$debug_zip" > "$work/debug-zip.list" || fail "$debug_zip_name is no zip archive"
grep -E '\.(exe|dll)$' "$work/zip.list" | sort > "$work/binaries.list"
[ -s "$work/binaries.list" ] || fail "$zip_name holds no .exe or .dll"
sort "$work/debug-zip.list" | diff -u <(sed 's/$/.debug/' "$work/binaries.list") - \
  || fail "$debug_zip_name holds other files than <binary>.debug for each .exe and .dll of" \
          "$zip_name (above: - missing, + not a binary's)"
both="$work/both"
mkdir "$both"
unzip -q "$zip" -d "$both"
unzip -q "$debug_zip" -d "$both"
while read -r binary; do
  sections=$("$objdump" -h "$both/$binary" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
  dwarf=$(grep '^\.debug' <<< "$sections" | tr '\n' ' ' || true)
  [ -z "$dwarf" ] || fail "$zip_name's $binary is not stripped: it has the sections $dwarf"
  "$objdump" -t "$both/$binary" | grep -qx 'no symbols' \
    || fail "$zip_name's $binary keeps its symbol table"
  grep -qx '\.gnu_debuglink' <<< "$sections" || fail "$zip_name's $binary has no .gnu_debuglink"
  # The section's bytes: the file's name, NUL-padded to 4 bytes, then its CRC-32, little-endian.
  "$objdump" -s -j .gnu_debuglink "$both/$binary" > "$work/debuglink.dump"
  link=$(python3 - "$work/debuglink.dump" "$both/$binary" <<'PYTHON'
import re, struct, sys, zlib
data = b"".join(bytes.fromhex(line.split(" ", 2)[2][:35].replace(" ", ""))
                for line in open(sys.argv[1]) if re.match(r"^ [0-9a-f]+ [0-9a-f]{8}", line))
name = data[:data.index(b"\0")].decode()
stored, = struct.unpack_from("<I", data, (len(name) + 4) // 4 * 4)
try:
    with open(sys.argv[2].rsplit("/", 1)[0] + "/" + name, "rb") as debug:
        actual = zlib.crc32(debug.read())
except OSError as error:
    actual = f"none ({error.strerror})"
print(name, f"{stored:08x}", actual if isinstance(actual, str) else f"{actual:08x}")
PYTHON
)
  read -r name stored actual <<< "$link"
  [ "$name" = "$(basename "$binary").debug" ] \
    || fail "$zip_name's $binary links to the debug file $name, not $(basename "$binary").debug"
  [ "$stored" = "$actual" ] \
    || fail "$zip_name's $binary links to $name with the CRC $stored;" \
            "the debug zip's $name has $actual"
  "$objdump" --dwarf=follow-links --dwarf=aranges "$both/$binary" > "$work/follow.log" 2>&1 \
    || fail "objdump cannot read $binary's DWARF:"$'\n'"$(cat "$work/follow.log")"
  grep -qF "(loaded from $both/$binary.debug)" "$work/follow.log" \
    || fail "objdump does not find $binary's DWARF through its debuglink:" \
            $'\n'"$(head -20 "$work/follow.log")"
done < "$work/binaries.list"
# The DWARF is most of the binaries' bytes: without it the zip is a fraction of its old size.
zip_size=$(stat -c %s "$zip")
debug_zip_size=$(stat -c %s "$debug_zip")
[ $((zip_size * 3)) -lt "$debug_zip_size" ] \
  || fail "$zip_name is $zip_size bytes, not under a third of $debug_zip_name's $debug_zip_size"
echo "the zip's $(wc -l < "$work/binaries.list") binaries are stripped ($zip_size bytes)," \
     "their DWARF in $debug_zip_name ($debug_zip_size bytes), found by debuglink"

# The provider against the unpacked zip alone: its build names nothing of the installed copy.
check_provider zip "$home/provider/build-windows-zip" "$unpacked" \
  "$unpacked/share/EditorModuleRTS/toolchains/mingw-w64-posix.cmake" "$prefix"
