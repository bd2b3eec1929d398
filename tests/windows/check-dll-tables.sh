#!/usr/bin/env bash
# Checks the import and export tables of the Windows DLLs and programs with objdump -p:
#
#   check-dll-tables.sh OBJDUMP MODULE_DLL EXPORT_TABLE BINARY...
#
# - the module DLL imports every allocation operator it uses from MemoryLib.dll by its MSVC
#   name, and exports none;
# - it imports NBSU::ReportAssert and ResetCrashHandler from BSU.dll by their MSVC names;
# - it exports every MSVC name of EXPORT_TABLE (module/Windows/EditorModuleRTS.exports);
# - every BINARY needs only the system's DLLs and ours, none of the compiler's runtime.
set -euo pipefail
objdump=$1
module=$2
table=$3
shift 3

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# "DLL<TAB>name" for every import of $1.
imports() {
  "$objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = $3; next }
    /^$/ { dll = "" }
    dll != "" && /^\t[0-9a-f]+\t +[0-9]+  / { print dll "\t" $3 }'
}

# Every exported name of $1.
exports() {
  "$objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n 's/^\t\[ *[0-9]*\] //p'
}

module_imports=$(imports "$module")
module_exports=$(exports "$module")

operator_imports=$(grep -P '\t\?\?(2|_U|3|_V)@' <<<"$module_imports" || true)
[ -n "$operator_imports" ] || fail "the module DLL imports no allocation operator"
while IFS=$'\t' read -r dll name; do
  [ -z "$dll" ] || [ "$dll" = MemoryLib.dll ] \
    || fail "the module DLL imports the operator $name from $dll, not MemoryLib.dll"
done <<<"$operator_imports"
for name in '??2@YAPEAX_K@Z' '??_U@YAPEAX_K@Z' '??_V@YAXPEAX@Z'; do
  grep -qxF "MemoryLib.dll	$name" <<<"$module_imports" \
    || fail "the module DLL does not import $name from MemoryLib.dll"
done
if grep -P '^(_Zn[wa]|_Zd[la]|\?\?(2|_U|3|_V)@)' <<<"$module_exports"; then
  fail "the module DLL defines allocation operators of its own and exports them (above)"
fi

for name in '?ReportAssert@NBSU@@YA?AW4EBSUReport@@PEBD00H@Z' '?ResetCrashHandler@@YAXXZ'; do
  grep -qxF "BSU.dll	$name" <<<"$module_imports" \
    || fail "the module DLL does not import $name from BSU.dll"
done

while read -r gnu_name msvc_name _; do
  case "$gnu_name" in '#'* | '') continue ;; esac
  grep -qxF "$msvc_name" <<<"$module_exports" || fail "the module DLL does not export $msvc_name"
  grep -qxF "$gnu_name" <<<"$module_exports" || fail "the module DLL does not export $gnu_name"
done <"$table"

for binary in "$module" "$@"; do
  for dll in $(imports "$binary" | cut -f1 | sort -u); do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | user32.dll | memorylib.dll | bsu.dll | editormodulerts.dll) ;;
      *) fail "$(basename "$binary") needs $dll" ;;
    esac
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "import and export tables as expected"
