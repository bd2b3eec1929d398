#!/usr/bin/env bash
# Installs the Windows build tree BUILD into a fresh prefix, cross-builds the example type
# provider against the installed package as a project of its own, and runs the provider test of
# TEST_PROGRAM under Wine on the installed DLLs and that provider, and its reload test: the
# provider, built as a provider author builds it, must leave nothing behind at unload either.
#
#   build-against-install.sh BUILD SOURCE TOOLCHAIN_FILE TEST_PROGRAM WINE
set -euo pipefail
build=$1
source=$2
toolchain=$3
test_program=$4
wine=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
cmake -S "$source/examples" -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > "$work/configure.log"
cmake --build "$work/example" > "$work/build.log"

# The editor's folder: its program beside the installed DLLs and the provider.
mkdir "$work/editor"
cp "$prefix"/bin/*.dll "$work/example/ExampleTypes.dll" "$test_program" "$work/editor/"
"$wine" "$work/editor/$(basename "$test_program")" \
  --gtest_filter=DllUnloadTest.AProviderRecordsAtLoadAndItsObjectsComeFromMemoryLib:ReloadTest.*
echo "the example provider builds, works and reloads cleanly against the installed package"
