#!/usr/bin/env bash
# Checks the import and export tables of the Windows DLLs and programs with objdump -p, against
# the names the build gave each DLL's entries (the <target>-names.inc files of windows_exports):
#
#   check-dll-tables.sh OBJDUMP MODULE_DLL MODULE_NAMES MEMORYLIB_NAMES BSU_NAMES BINARY...
#
# - the module DLL imports allocation operators from MemoryLib.dll only, by their MSVC names,
#   among them new, new[] and delete[]; it exports none;
# - it imports NBSU::ReportAssert and ResetCrashHandler from BSU.dll by their MSVC names;
# - it exports every entry under both of its names;
# - every BINARY needs only the system's DLLs and ours, none of the compiler's runtime.
set -euo pipefail
objdump=$1
module=$2
module_names=$3
memorylib_names=$4
bsu_names=$5
shift 5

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

# "gnu<TAB>msvc" for every pair of a names file.
pairs() {
  sed -n 's/^{"\([^"]*\)", "\([^"]*\)", [a-z]*},$/\1\t\2/p' "$1"
}

# The MSVC name the names file $1 pairs with the g++ name $2.
msvc_name() {
  pairs "$1" | awk -F'\t' -v gnu="$2" '$1 == gnu { print $2 }'
}

module_imports=$(imports "$module")
module_exports=$(exports "$module")
[ -n "$(pairs "$module_names")" ] || fail "$module_names holds no names"

operator_imports=$(grep -P '\t\?\?(2|_U|3|_V)@' <<<"$module_imports" || true)
[ -n "$operator_imports" ] || fail "the module DLL imports no allocation operator"
while IFS=$'\t' read -r dll name; do
  [ -z "$dll" ] || [ "$dll" = MemoryLib.dll ] \
    || fail "the module DLL imports the operator $name from $dll, not MemoryLib.dll"
done <<<"$operator_imports"
memorylib_msvc_names=$(pairs "$memorylib_names" | cut -f2)
while IFS=$'\t' read -r dll name; do
  [ "$dll" != MemoryLib.dll ] || grep -qxF "$name" <<<"$memorylib_msvc_names" \
    || fail "the module DLL imports $name from MemoryLib.dll, which it does not export"
done <<<"$module_imports"
# operator new, new[] and delete[] of size_t (y in MinGW's Itanium names).
for gnu_name in _Znwy _Znay _ZdaPv; do
  name=$(msvc_name "$memorylib_names" "$gnu_name")
  [ -n "$name" ] || fail "$memorylib_names does not name $gnu_name"
  grep -qxF "MemoryLib.dll	$name" <<<"$module_imports" \
    || fail "the module DLL does not import $name ($gnu_name) from MemoryLib.dll"
done
if grep -P '^(_Zn[wa]|_Zd[la]|\?\?(2|_U|3|_V)@)' <<<"$module_exports"; then
  fail "the module DLL defines allocation operators of its own and exports them (above)"
fi

for gnu_name in _ZN4NBSU12ReportAssertEPKcS1_S1_i _Z17ResetCrashHandlerv; do
  name=$(msvc_name "$bsu_names" "$gnu_name")
  [ -n "$name" ] || fail "$bsu_names does not name $gnu_name"
  grep -qxF "BSU.dll	$name" <<<"$module_imports" \
    || fail "the module DLL does not import $name ($gnu_name) from BSU.dll"
done

while IFS=$'\t' read -r gnu_name msvc_name; do
  grep -qxF "$msvc_name" <<<"$module_exports" || fail "the module DLL does not export $msvc_name"
  grep -qxF "$gnu_name" <<<"$module_exports" || fail "the module DLL does not export $gnu_name"
done < <(pairs "$module_names")

for binary in "$module" "$@"; do
  for dll in $(imports "$binary" | cut -f1 | sort -u); do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | user32.dll | dbghelp.dll | memorylib.dll | bsu.dll \
        | editormodulerts.dll) ;;
      *) fail "$(basename "$binary") needs $dll" ;;
    esac
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "import and export tables as expected"
