#!/usr/bin/env bash
# The loader as a host author gets it: examples/host, built against an installed copy alone with
# EditorModuleRTS::Loader, loads the module library and the example provider through it, calls
# the nine hooks, lists the provider's types and unloads. On Linux the commands of docs/host.md
# for it run as written from a copy of the repository's root holding only examples/, and its
# code is the host's own; then the host runs on the installed module library with a provider built
# against the same install, the build tree out of reach. On Windows the host and the provider
# are cross-built with MinGW-w64 against the installed Windows tree, with the toolchain file it
# holds, and run under Wine.
#
#   check-loader-host.sh linux BUILD SOURCE CXX_COMPILER
#   check-loader-host.sh windows BUILD SOURCE WINE
set -euo pipefail
platform=$1
build=$(realpath "$2")
source=$(realpath "$3")

# Outside the source tree, whose paths the host's build must not hold, whatever TMPDIR says.
work=$(mktemp -d -p /tmp)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the host prints for the example provider's keys: the hooks in the editor's lifecycle
# order, each key's types in recording order, and the unload.
KEYS=(Units Buildings Decorations)
EXPECTED="ModuleStartup
ModuleCreate
ModuleCreateControls
ModulePostCreateControls
ModulePostCreateMainFrame
ModulePreDestroyControls
ModuleDestroyControls
ModuleDestroy
ModuleShutdown
Units:
  CTank
  CInfantry
  CUnitBase (abstract)
Buildings:
  CBarracks
  CDepot
Decorations:
  CTree
unloaded: yes"

# Warnings are errors in the projects built here too.
export CXXFLAGS="-Wall -Wextra -Wpedantic -Werror"

# check_output NAME OUTPUT: OUTPUT (a Windows program's line ends aside) is EXPECTED.
check_output() {
  diff -u <(echo "$EXPECTED") <(tr -d '\r' <<< "$2") > "$work/$1.diff" \
    || fail "$1: the host printed other than the hooks, types and unload expected:"$'\n'"$(cat "$work/$1.diff")"
  echo "$1: the host bound the module library, called the nine hooks, listed the types, unloaded"
}

# check_isolated NAME HOST_BUILD: nothing of the source tree entered the host's build.
check_isolated() {
  local found
  found=$(grep -rIlF "$source/" "$2" || true)
  [ -z "$found" ] || fail "$1: the host's build refers to the source tree in:"$'\n'"$found"
}

# check_refusals NAME MODULE_LIBRARY PROVIDER HOST...: the host, started as HOST..., refuses
# the provider as the module library, and a file that is not there, with status 1 and one line
# on standard error that says why or names the file.
check_refusals() {
  local name=$1 module=$2 provider=$3
  shift 3
  local missing=${module%.*}-missing.${module##*.}
  local -a cases=("$provider|defines none of the entries of a module library itself"
                  "$missing|$missing: ")
  local case library reason status
  for case in "${cases[@]}"; do
    library=${case%%|*} reason=${case#*|}
    status=0
    "$@" "$library" "$provider" Units > "$work/refusal.out" 2> "$work/refusal.err" || status=$?
    [ "$status" = 1 ] || fail "$name: the host exited with $status, not 1, for $library"
    [ "$(wc -l < "$work/refusal.err")" = 1 ] && grep -qF "example-host: " "$work/refusal.err" \
      && grep -qF "$reason" "$work/refusal.err" \
      || fail "$name: for $library the host did not write one line holding \"$reason\":"$'\n'"$(cat "$work/refusal.err")"
  done
  echo "$name: the host refuses a provider and a missing file, each with one line saying why"
}

# guide_block HEADING FENCE: the first block fenced FENCE after the line HEADING of the hosts'
# guide, docs/host.md.
guide_block() {
  awk -v heading="$1" -v fence="$2" '
    $0 == heading { found = 1; next }
    found && !inside && $0 == fence { inside = 1; next }
    inside && $0 == "```" { exit }
    inside { print }' "$source/docs/host.md"
}
HEADING="## Writing a host with the loader"

# excerpt NAME BLOCK FILE: BLOCK, the guide's, is a part of FILE as it is.
excerpt() {
  [ -n "$2" ] || fail "docs/host.md has no $1 block under \"$HEADING\""
  [[ "$(cat "$3")" == *"$2"* ]] \
    || fail "docs/host.md's $1 block under \"$HEADING\" is not a part of ${3#"$source/"} as it is:"$'\n'"$2"
}

linux() {
  local compiler=$1
  excerpt C++ "$(guide_block "$HEADING" '```cpp')" "$source/examples/host/ExampleHost.cpp"
  excerpt CMake "$(guide_block "$HEADING" '```cmake')" "$source/examples/host/CMakeLists.txt"

  # The repository's root as the commands need it: the examples, and the build tree where the
  # guide has it; a home of its own for ~/.local.
  local repo=$work/repo commands
  mkdir -p "$repo/build" "$work/home"
  cp -R "$source/examples" "$repo/examples"
  ln -s "$build" "$repo/build/default"
  commands=$(guide_block "$HEADING" '```sh')
  [ -n "$commands" ] || fail "docs/host.md has no commands under \"$HEADING\""
  (cd "$repo" && HOME=$work/home CXX=$compiler bash -euo pipefail -c "$commands") \
    > "$work/readme.out" 2> "$work/readme.err" \
    || fail "docs/host.md's commands failed:"$'\n'"$commands"$'\n'"$(cat "$work/readme.out" "$work/readme.err")"
  check_output readme "$(tail -n "$(wc -l <<< "$EXPECTED")" "$work/readme.out")"
  check_isolated readme "$repo/build-host"

  # The install alone: the example provider built against it, the build tree gone from reach.
  local prefix=$work/home/.local module
  CXX=$compiler cmake -S "$repo/examples" -B "$work/provider" -DCMAKE_PREFIX_PATH="$prefix" \
    > "$work/provider.log" 2>&1 && cmake --build "$work/provider" >> "$work/provider.log" 2>&1 \
    || fail "the example provider did not build against the install:"$'\n'"$(cat "$work/provider.log")"
  rm "$repo/build/default"
  module=$(find "$prefix" -name libEditorModuleRTS.so)
  [ -f "$module" ] || fail "the install holds no libEditorModuleRTS.so"
  check_output install \
    "$("$repo/build-host/example-host" "$module" "$work/provider/libExampleTypes.so" "${KEYS[@]}")"
  check_refusals install "$module" "$work/provider/libExampleTypes.so" "$repo/build-host/example-host"
}

windows() {
  local wine=$1 prefix=$work/editor-windows project
  cmake --install "$build" --prefix "$prefix" > "$work/install.log" \
    || fail "cmake --install failed: $(cat "$work/install.log")"
  # The host and the provider, each a project of its own against the installed tree and with
  # its toolchain file.
  local toolchain=$prefix/share/EditorModuleRTS/toolchains/mingw-w64-posix.cmake
  [ -f "$toolchain" ] || fail "the installed Windows tree holds no toolchain file at $toolchain"
  for project in examples examples/host; do
    cp -R "$source/$project" "$work/${project//\//-}"
    # The compilers' temporary files, whose names the build's logs keep, outside the source tree.
    TMPDIR=/tmp cmake -S "$work/${project//\//-}" -B "$work/${project//\//-}-build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release --toolchain "$toolchain" \
      -DCMAKE_PREFIX_PATH="$prefix" > "$work/build.log" 2>&1 \
      && TMPDIR=/tmp cmake --build "$work/${project//\//-}-build" >> "$work/build.log" 2>&1 \
      || fail "$project did not build against the installed Windows tree:"$'\n'"$(cat "$work/build.log")"
  done
  check_isolated windows "$work/examples-host-build"

  # The editor's folder: the host beside the package's DLLs and the provider.
  local editor=$work/editor
  mkdir "$editor"
  cp "$prefix"/bin/*.dll "$work/examples-build/ExampleTypes.dll" \
    "$work/examples-host-build/example-host.exe" "$editor/"
  cd "$editor"
  check_output windows \
    "$("$wine" example-host.exe ./EditorModuleRTS.dll ./ExampleTypes.dll "${KEYS[@]}")"
  check_refusals windows ./EditorModuleRTS.dll ./ExampleTypes.dll "$wine" example-host.exe
}

"$platform" "${@:4}"
