#!/usr/bin/env bash
# Installs the Windows build tree BUILD into a fresh prefix and runs the installed probe under
# Wine on the installed module DLL: bin/ holds the probe beside the DLLs it checks, and every
# check passes there.
#
#   check-installed-probe.sh BUILD WINE
set -euo pipefail
build=$1
wine=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
report=$("$wine" "$prefix/bin/editor-module-probe.exe" --unload "$prefix/bin/EditorModuleRTS.dll")
if ! grep -q "^unloaded: the module library was unmapped$" <<< "$report"; then
  echo "the installed probe did not report the unload:" >&2
  echo "$report" >&2
  exit 1
fi
echo "the installed probe checks the installed module DLL, and every check passes"
