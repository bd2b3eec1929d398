#!/usr/bin/env bash
# Checks the packages as their users get them, each unpacked into a folder (nothing is installed
# on the machine): the tree that `cmake --install` writes and the .tar.gz that cpack makes of the
# build tree BUILD, which hold the same relocatable tree; and the Debian packages that cpack makes
# of a tree of SOURCE configured for /usr. Of the .debs: lintian's verdict; each package's files;
# the SONAME chain and the shlibs file; binaries stripped, with their debug information in the
# -dbgsym packages; the copyright files; the compressed manual page; the guides in the development
# package, and what the manual page names as the probe's manual shipped where it says; the
# Depends. Of the three trees (the .debs' unpacked together): the header layout; no path of the
# build machine in any file; the version everywhere; the probe's manual page and completion; the
# example provider built with CMake and with docs/provider.md's pkg-config line, exporting the
# same symbols, then probed by the package's probe; and a program failing the check of the
# installed Misc/Geom.h, whose site reads as the library's own.
#
#   check-package.sh BUILD SOURCE CXX_COMPILER VERSION
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
compiler=$3
version=$4
major=${version%%.*}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the tools it runs leave in their temporary folder (lintian's caches, a compiler's files)
# goes with it.
export TMPDIR=$work

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The public headers, by the names consumers include them.
HEADERS=(host/BSU.h host/Compiler.h host/Export.h host/MemoryLib.h host/ObjectBase.h
  host/nstl/String.h module/IEditorModule.h module/EditorModuleHooks.def module/ModuleEntries.def
  registrator/IEditorModuleRegistrator.h
  registrator/DelayedTypeRegistration.h Misc/Assert.h Misc/DebugServices.h Misc/Geom.h
  host/Unix/Export.h host/Windows/Export.h Misc/Unix/DebugServices.h
  Misc/Windows/DebugServices.h tools/loader/EntryNames.h tools/loader/HookCalls.h
  tools/loader/ModuleLibrary.h tools/loader/SharedLibrary.h)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
architecture=$(dpkg-architecture -qDEB_HOST_ARCH)

files_of() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort); }

# --- The relocatable tree: cmake --install and the .tar.gz --------------------------------------
cmake --install "$build" --prefix "$work/install" > "$work/install.log"
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log"
made=$(cd "$work/packages" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
[ "$made" = "editormodulerts-$version-Linux.tar.gz" ] \
  || fail "cpack on $build made [$made], not editormodulerts-$version-Linux.tar.gz alone"
mkdir "$work/tgz"
tar -xzf "$work/packages/$made" -C "$work/tgz" --strip-components=1
files_of "$work/install" > "$work/install.files"
files_of "$work/tgz" | diff -u "$work/install.files" - \
  || fail "the .tar.gz holds other files than cmake --install writes (above)"
grep -qx 'lib/libEditorModuleRTS.so.1' "$work/install.files" \
  || fail "the relocatable tree has no lib/libEditorModuleRTS.so.1 beside bin/"

# --- The Debian packages, from a tree configured for /usr ---------------------------------------
debian_build="$work/debian-build"
cmake -S "$source" -B "$debian_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_INSTALL_PREFIX=/usr -DEDITOR_BUILD_TESTS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > "$work/debian-configure.log" \
  || fail "the tree for /usr did not configure: $(cat "$work/debian-configure.log")"
cmake --build "$debian_build" -j 4 > "$work/debian-build.log" \
  || fail "the tree for /usr did not build: $(cat "$work/debian-build.log")"
cpack --config "$debian_build/CPackConfig.cmake" -B "$work/debs" > "$work/debian-cpack.log" 2>&1 \
  || fail "cpack on the tree for /usr failed: $(cat "$work/debian-cpack.log")"

runtime=libeditormodulerts$major
development=libeditormodulerts-dev
probe=editormodulerts-probe
standins=editormodulerts-host-standins
PACKAGES=("$runtime" "$development" "$probe" "$standins")
STRIPPED=("$runtime" "$probe" "$standins") # the packages with binaries, and a -dbgsym each
expected=()
for package in "${PACKAGES[@]}"; do expected+=("${package}_${version}_$architecture.deb"); done
for package in "${STRIPPED[@]}"; do
  expected+=("$package-dbgsym_${version}_$architecture.ddeb")
done
made=$(cd "$work/debs" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
[ "$made" = "$(printf '%s\n' "${expected[@]}" | sort)" ] \
  || fail "cpack made [$made], not the packages [${expected[*]}]"
deb_of() { echo "$work/debs/$1_${version}_$architecture.deb"; }
ddeb_of() { echo "$work/debs/$1-dbgsym_${version}_$architecture.ddeb"; }

# lintian: no error and no warning. What it would say of what the packages are meant to be is
# overridden in the packages (share/lintian/overrides/), and docs/packaging.md says why: those tags
# and no others.
lintian --fail-on error,warning "$work"/debs/*.deb "$work"/debs/*.ddeb > "$work/lintian.log" 2>&1 \
  || fail "lintian found faults in the packages:"$'\n'"$(cat "$work/lintian.log")"
! grep -v '^running with root privileges' "$work/lintian.log" \
  || fail "lintian had something to say of the packages (above)"
lintian --show-overrides "$work"/debs/*.deb "$work"/debs/*.ddeb > "$work/overrides.log" 2>&1 || true
overridden=$(sed -n 's/^O: [^:]*: \([^ ]*\) .*/\1/p' "$work/overrides.log" | sort -u | tr '\n' ' ')
[ "$overridden" = "package-name-doesnt-match-sonames pkg-config-bad-directive shared-library-lacks-version " ] \
  || fail "lintian's overridden tags are [$overridden], not those docs/packaging.md explains:"$'\n'"$(cat "$work/overrides.log")"
echo "lintian: no error, no warning; overridden as docs/packaging.md explains: $overridden"

for package in "${PACKAGES[@]}"; do
  deb=$(deb_of "$package")
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$package's version is not $version"
  [[ "$(dpkg-deb -f "$deb" Maintainer)" =~ \<[^@\>]+@[^@\>]+\>$ ]] \
    || fail "$package's Maintainer has no e-mail address: $(dpkg-deb -f "$deb" Maintainer)"
  mkdir -p "$work/unpacked/$package" "$work/deb"
  dpkg-deb -x "$deb" "$work/unpacked/$package"
  dpkg-deb -x "$deb" "$work/deb"
  files_of "$work/unpacked/$package" > "$work/$package.files"
  echo "$package: Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KB"
done

# Each package's files, by where they go; every package has its documentation.
lib=usr/lib/$multiarch
docs() { printf '%s\n' "usr/share/doc/$1/CHANGELOG.md.gz" "usr/share/doc/$1/changelog.gz" \
  "usr/share/doc/$1/copyright"; }
check_files() {
  local package=$1
  shift
  sort <(printf '%s\n' "$@") <(docs "$package") | diff -u - "$work/$package.files" \
    || fail "$package does not hold what it should (- expected, + held)"
}
check_files "$runtime" "$lib/libEditorModuleRTS.so.$major" "$lib/libEditorModuleRTS.so.$version"
check_files "$standins" "$lib/libMemoryLib.so" "$lib/libBSU.so" \
  "usr/share/lintian/overrides/$standins"
check_files "$probe" usr/bin/editor-module-probe usr/share/man/man1/editor-module-probe.1.gz \
  usr/share/bash-completion/completions/editor-module-probe
mapfile -t headers < <(printf "usr/include/EditorModuleRTS/%s\n" "${HEADERS[@]}")
# The guides, as the repository holds them: README.md, and docs/ beside it.
mapfile -t guides < <(cd "$source" && printf '%s\n' README.md docs/*.md docs/*.png \
  | sed "s|^|usr/share/doc/$development/|")
check_files "$development" "${headers[@]}" "${guides[@]}" "$lib/libEditorModuleRTS.so" \
  "$lib/libEditorModuleRTSLoader.a" \
  "$lib/pkgconfig/EditorModuleRTS.pc" "$lib/pkgconfig/editormodulerts-provider.pc" \
  "$lib/cmake/EditorModuleRTS/EditorLibrary.cmake" \
  "$lib/cmake/EditorModuleRTS/EditorModuleRTSConfig.cmake" \
  "$lib/cmake/EditorModuleRTS/EditorModuleRTSConfigVersion.cmake" \
  "$lib/cmake/EditorModuleRTS/EditorModuleRTSTargets.cmake" \
  "$lib/cmake/EditorModuleRTS/EditorModuleRTSTargets-relwithdebinfo.cmake" \
  "usr/share/lintian/overrides/$development"

# The .debs together hold the relocatable tree, in Debian's places: the libraries in the
# multiarch folder, the licence and changes in each package's documentation.
files_of "$work/deb" | grep -v -e '^usr/share/doc/' -e '^usr/share/lintian/' \
  | sed -e 's|^usr/||' -e "s|^lib/$multiarch/|lib/|" > "$work/deb.files"
grep -v '^share/doc/EditorModuleRTS/' "$work/install.files" | diff -u - "$work/deb.files" \
  || fail "the .debs together hold other files than cmake --install writes (above)"

# The SONAME chain: the file, the SONAME's link in the runtime package, the linkers' link in
# the development package; the stand-ins under the names the module library needs.
[ "$(readlink "$work/deb/$lib/libEditorModuleRTS.so.$major")" = "libEditorModuleRTS.so.$version" ] \
  && [ "$(readlink "$work/deb/$lib/libEditorModuleRTS.so")" = "libEditorModuleRTS.so.$major" ] \
  || fail "the links are not libEditorModuleRTS.so -> .so.$major -> .so.$version"
soname() { readelf -d -W "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p'; }
[ "$(soname "$work/deb/$lib/libEditorModuleRTS.so.$version")" = "libEditorModuleRTS.so.$major" ] \
  || fail "the module library's SONAME is not libEditorModuleRTS.so.$major"
needed=$(readelf -d -W "$work/deb/$lib/libEditorModuleRTS.so.$version" \
  | sed -n 's/.*(NEEDED).*\[\(lib\(MemoryLib\|BSU\)[^]]*\)\]$/\1/p' | sort | tr '\n' ' ')
[ "$needed" = "libBSU.so libMemoryLib.so " ] \
  || fail "the module library needs [$needed] of the host's libraries, not libBSU.so libMemoryLib.so"
for name in libBSU.so libMemoryLib.so; do
  [ "$(soname "$work/deb/$lib/$name")" = "$name" ] \
    || fail "$standins's $name has the SONAME $(soname "$work/deb/$lib/$name"), not $name"
done
[ "$(dpkg-deb -I "$(deb_of "$runtime")" shlibs)" = \
  "libEditorModuleRTS $major $runtime (>= $version)" ] \
  || fail "$runtime's shlibs file is not 'libEditorModuleRTS $major $runtime (>= $version)'"
for package in "$runtime" "$standins"; do
  dpkg-deb -I "$(deb_of "$package")" triggers | grep -qx "activate-noawait ldconfig" \
    || fail "$package does not trigger ldconfig"
done

# Depends: the development package on the runtime package and the stand-ins of this version;
# the binaries' packages on the C library, as dpkg-shlibdeps finds it.
depends=$(dpkg-deb -f "$(deb_of "$development")" Depends)
[[ ", $depends," == *", $runtime (= $version),"* && ", $depends," == *", $standins (= $version),"* ]] \
  || fail "$development depends on [$depends], not on $runtime and $standins (= $version)"
for package in "${STRIPPED[@]}"; do
  [[ "$(dpkg-deb -f "$(deb_of "$package")" Depends)" == *"libc6 (>= "* ]] \
    || fail "$package's Depends name no libc6 from dpkg-shlibdeps"
done

# Stripped binaries; each one's debug information, under its build-id, in its -dbgsym package.
build_id() { readelf -n "$1" 2> /dev/null | sed -n 's/.*Build ID: \([0-9a-f]*\)$/\1/p'; }
for package in "${STRIPPED[@]}"; do
  dbgsym="$work/dbgsym/$package"
  mkdir -p "$dbgsym"
  dpkg-deb -x "$(ddeb_of "$package")" "$dbgsym"
  [ "$(dpkg-deb -f "$(ddeb_of "$package")" Depends)" = "$package (= $version)" ] \
    || fail "$package-dbgsym does not depend on $package (= $version)"
  [ "$(readlink "$dbgsym/usr/share/doc/$package-dbgsym")" = "$package" ] \
    || fail "$package-dbgsym's documentation is no link to $package's"
  expected_debug=()
  while read -r binary; do
    file=$work/unpacked/$package/$binary
    [ -L "$file" ] && continue
    readelf -S -W "$file" | grep -q -e ' \.symtab ' -e ' \.debug_' \
      && fail "$package's $binary is not stripped"
    id=$(build_id "$file")
    [ -n "$id" ] || fail "$package's $binary has no build-id"
    debug="$dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    [ -f "$debug" ] || fail "$package-dbgsym holds no debug information for $binary ($id)"
    [ "$(build_id "$debug")" = "$id" ] && readelf -S -W "$debug" 2> /dev/null | grep -q ' \.debug_info ' \
      || fail "$package-dbgsym's $debug holds no debug information of $binary"
    expected_debug+=("usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug")
  done < <(grep -e '^usr/bin/' -e '\.so' "$work/$package.files")
  sort <(printf '%s\n' "${expected_debug[@]}") <(echo "usr/share/doc/$package-dbgsym") \
    | diff -u - <(files_of "$dbgsym") || fail "$package-dbgsym holds other files (above)"
done
echo "stripped binaries; their debug information by build-id in ${STRIPPED[*]/%/-dbgsym}"

# The copyright files: the machine-readable format, the MIT licence with the text of LICENSE.
licence=$(sed -n '/^Copyright (c) /,$p' "$source/LICENSE" | tail -n +2 | sed '/./,$!d')
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
for package in "${PACKAGES[@]}"; do
  copyright="$work/unpacked/$package/usr/share/doc/$package/copyright"
  [ "$(head -n 1 "$copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
    && grep -qx 'Upstream-Name: EditorModuleRTS' "$copyright" && grep -qx 'Files: \*' "$copyright" \
    && grep -qxF "Copyright: $holder" "$copyright" \
    || fail "$package's copyright is not in the machine-readable format: $(cat "$copyright")"
  # The text of the last paragraph, the licence's own.
  [ "$(awk '/^License: MIT$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' \
      "$copyright" | sed -e 's/^ //' -e 's/^\.$//')" = "$licence" ] \
    || fail "$package's copyright does not hold the licence of LICENSE"
  grep -q "^editormodulerts ($version) " \
    <<< "$(zcat "$work/unpacked/$package/usr/share/doc/$package/changelog.gz")" \
    || fail "$package's changelog has no entry for $version"
done

# The manual page, at gzip's best and with no name or date in its header, as Debian wants it.
manual="$work/unpacked/$probe/usr/share/man/man1/editor-module-probe.1.gz"
compression=$(file -b "$manual")
[[ "$compression" == *"max compression"* && "$compression" != *"last modified"* \
   && "$compression" != *"was \""* ]] \
  || fail "the manual page is not compressed by gzip -9n: $compression"
echo "the packages' files, SONAME chain, shlibs, copyright files and manual page are as Debian's"

# What the manual page (and so --help, which it holds) names as the probe's manual is shipped:
# each /usr path by the .debs, each share/doc path by the installed tree and the .tar.gz.
mapfile -t named < <(zcat "$manual" | sed 's/\\-/-/g' \
  | grep -o '[[:alnum:]/._-]*share/doc/[[:alnum:]/._-]*\.md' | sort -u)
[ "${#named[@]}" -ge 2 ] \
  || fail "the manual page names no probe.md under /usr/share/doc and share/doc: [${named[*]}]"
for path in "${named[@]}"; do
  if [[ "$path" == /usr/* ]]; then
    [ -f "$work/deb$path" ] || fail "the manual page names $path, which no .deb holds"
  else
    [ -f "$work/install/$path" ] && [ -f "$work/tgz/$path" ] \
      || fail "the manual page names $path, which the installed tree or the .tar.gz lacks"
  fi
done
echo "the manual page names the probe's manual where the packages ship it: ${named[*]}"

# --- Each tree used as a provider author uses it ------------------------------------------------

# docs/provider.md's commands for a provider built without CMake, for this test's compiler, with the
# tree's pkg-config folder in place of ~/.local's: pkg-config finds only that tree's files.
pkgconfig_commands=$(cat <<'README'
export PKG_CONFIG_PATH=~/.local/lib/pkgconfig     # not needed for the .deb's /usr
mkdir -p build-pkgconfig
g++ -std=c++20 -shared -fPIC -o build-pkgconfig/libExampleTypes.so examples/ExampleTypes.cpp \
    $(pkg-config --define-prefix --cflags --libs editormodulerts-provider) \
    -Wl,-rpath,"$(pkg-config --define-prefix --variable=libdir EditorModuleRTS)"
README
)
pkgconfig_commands=$(sed -e '/^export PKG_CONFIG_PATH=/d' -e "s|^g++ |$compiler |" \
  <<< "$pkgconfig_commands")
if "$compiler" --version | grep -q clang; then
  # As docs/provider.md says for clang, which has no -fno-gnu-unique.
  pkgconfig_commands=${pkgconfig_commands//--define-prefix --cflags/--define-prefix --define-variable=gnu_unique= --cflags}
fi

# cmake_build NAME PREFIX PROJECT BUILD_DIR: builds PROJECT against the package at PREFIX.
cmake_build() {
  cmake -S "$3" -B "$4" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_PREFIX_PATH="$2" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > "$work/configure.log" \
    || fail "$1: $3 did not configure with find_package: $(cat "$work/configure.log")"
  cmake --build "$4" > "$work/build.log" \
    || fail "$1: $3 did not build against the package: $(cat "$work/build.log")"
}

# probe_provider NAME PREFIX LIBRARY PROVIDER: the package's probe lists the provider's types.
probe_provider() {
  "$2/bin/editor-module-probe" --preload "$4" --key Units --unload "$3" \
    > "$work/probe.log" || fail "$1: the probe failed on $4: $(cat "$work/probe.log")"
  grep -q '"CTank"  factory' "$work/probe.log" && grep -q '"CUnitBase"  null factory' \
    "$work/probe.log" && grep -q 'unmapped' "$work/probe.log" \
    || fail "$1: the probe did not list the types of $4: $(cat "$work/probe.log")"
}

# check_site NAME PROGRAM SITE: PROGRAM fails the check, and the reporter names SITE.
check_site() {
  "$2" 2> "$work/site.log" || fail "$1: $2 did not carry on after the failed check"
  [[ "$(cat "$work/site.log")" == "$3: assertion failed: "* ]] \
    || fail "$1: $2 reported its site as: $(cat "$work/site.log") (expected $3)"
}

# check_tree NAME PREFIX LIBDIR [SYSROOT]: the tree at PREFIX, its libraries in LIBDIR; the
# pkg-config files name their folders under SYSROOT (the .debs' /usr).
check_tree() {
  local name=$1 prefix=$2 libdir=$3 sysroot=${4:-}
  local library=$libdir/libEditorModuleRTS.so.$major # what the editor loads
  echo "== $name"
  [ -f "$library" ] || fail "$name: no ${library#"$prefix/"}, the library the editor loads"

  [ "$(ls "$prefix/include")" = EditorModuleRTS ] \
    || fail "$name: include/ holds more than EditorModuleRTS/: $(ls "$prefix/include")"
  for header in "${HEADERS[@]}"; do
    [ -f "$prefix/include/EditorModuleRTS/$header" ] \
      || fail "$name: no include/EditorModuleRTS/$header"
  done

  local found
  found=$(grep -rlF -e "$source" -e "$build" -e "$debian_build" "$prefix" || true)
  [ -z "$found" ] || fail "$name: these files hold a path of the build machine:"$'\n'"$found"

  [ "$("$prefix/bin/editor-module-probe" --version)" = "editor-module-probe $version" ] \
    || fail "$name: editor-module-probe --version does not print $version"
  local manual=$prefix/share/man/man1/editor-module-probe.1.gz
  [ -f "$manual" ] || fail "$name: no manual page share/man/man1/editor-module-probe.1.gz"
  local page
  page=$(zcat "$manual")
  grep -qF 'list\-checks' <<< "$page" && grep -qF "editor-module-probe $version" <<< "$page" \
    || fail "$name: the manual page does not describe the probe of version $version"
  [ -f "$prefix/share/bash-completion/completions/editor-module-probe" ] \
    || fail "$name: no bash completion share/bash-completion/completions/editor-module-probe"

  # The site of the check, as the library's own site names it.
  local site
  site="Misc/Geom.h:$(grep -n 'MISC_ASSERT(' "$prefix/include/EditorModuleRTS/Misc/Geom.h" \
    | tail -n 1 | cut -d: -f1)"

  cmake_build "$name" "$prefix" "$source/examples" "$work/$name-example"
  local provider=$work/$name-example/libExampleTypes.so
  probe_provider "$name" "$prefix" "$library" "$provider"
  cmake_build "$name" "$prefix" "$source/tests/package/failed-check" "$work/$name-check"
  check_site "$name" "$work/$name-check/failed-check" "$site"
  echo "with find_package: the example provider works; a failed check reports $site"

  # With pkg-config alone, finding only this tree's files: docs/provider.md's commands for a provider
  # built without CMake, run from a copy of the repository's root.
  local repo=$work/$name-repo
  mkdir -p "$repo"
  cp -R "$source/examples" "$repo/examples"
  local -a pkgconfig_env=(PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR="$libdir/pkgconfig")
  [ -n "$sysroot" ] && pkgconfig_env+=(PKG_CONFIG_SYSROOT_DIR="$sysroot")
  (cd "$repo" && env "${pkgconfig_env[@]}" bash -euo pipefail -c "$pkgconfig_commands") \
    > "$work/pkgconfig.log" 2>&1 || fail "$name: the example did not build with docs/provider.md's" \
    "pkg-config commands:"$'\n'"$pkgconfig_commands"$'\n'"$(cat "$work/pkgconfig.log")"
  local built=$repo/build-pkgconfig/libExampleTypes.so
  for pc in EditorModuleRTS editormodulerts-provider; do
    [ "$(env "${pkgconfig_env[@]}" pkg-config --modversion "$pc")" = "$version" ] \
      || fail "$name: pkg-config gives $pc another version than $version"
  done
  # Built so, the provider exports what the CMake-built one exports, and binds as it does.
  diff -u <(nm -D --defined-only "$provider" | cut -c18-) \
    <(nm -D --defined-only "$built" | cut -c18-) \
    || fail "$name: with the pkg-config flags the provider exports other symbols (+) than with CMake"
  readelf -d "$built" | grep -q 'FLAGS.*SYMBOLIC.*BIND_NOW' && readelf -l -W "$built" | grep -q RELRO \
    || fail "$name: the pkg-config-built provider lacks -Bsymbolic or full RELRO"
  local runpath
  runpath=$(readelf -d -W "$built" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
  [ "$runpath" = "$(realpath "$libdir")" ] \
    || fail "$name: docs/provider.md's RUNPATH is $runpath, not the normalised $(realpath "$libdir")"
  probe_provider "$name" "$prefix" "$library" "$built"
  local flags
  flags=$(env "${pkgconfig_env[@]}" pkg-config --define-prefix --cflags --libs EditorModuleRTS)
  # shellcheck disable=SC2086 # the flags are words
  "$compiler" -std=c++20 -Wall -Wextra -Werror -o "$work/$name-failed-check" \
    "$source/tests/package/failed-check/FailedCheck.cpp" $flags -Wl,-rpath,"$runpath" \
    || fail "$name: the failing program did not build with the pkg-config flags: $flags"
  check_site "$name" "$work/$name-failed-check" "$site"
  echo "with pkg-config: the example provider exports what the CMake-built one does and works;" \
    "a failed check reports $site"
}

check_tree install "$work/install" "$work/install/lib"
check_tree tgz "$work/tgz" "$work/tgz/lib"
check_tree deb "$work/deb/usr" "$work/deb/$lib" "$work/deb"
echo "the installed tree and the .tar.gz hold the same files, and the .debs the same in" \
  "Debian's places, version $version"
