#!/usr/bin/env bash
# Installs the build tree BUILD into a fresh prefix, builds the example type provider against
# the installed package as a project of its own, and probes the installed module library with it.
#
#   build-against-install.sh BUILD SOURCE CXX_COMPILER
set -euo pipefail
build=$1
source=$2
compiler=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
cmake -S "$source/examples" -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > "$work/configure.log"
cmake --build "$work/example" > "$work/build.log"

library=$(find "$prefix" -name libEditorModuleRTS.so)
"$prefix/bin/editor-module-probe" --preload "$work/example/libExampleTypes.so" \
  --key Units --unload "$library" | tee "$work/probe.log"
grep -q '"CTank"  factory' "$work/probe.log"
grep -q '"CUnitBase"  null factory' "$work/probe.log"
grep -q 'unmapped' "$work/probe.log"
echo "the example provider builds and works against the installed package"
