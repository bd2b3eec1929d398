#!/usr/bin/env bash
# The MSVC-ABI tests of the Windows DLLs. Installs the build tree BUILD into a fresh prefix,
# builds programs and DLLs against it with clang for x86_64-pc-windows-msvc (freestanding) and
# lld-link, as an MSVC build of an editor and of its plug-ins links against the package, and runs
# the program under Wine in a folder of its own:
#
#   editor              the example provider built by build-msvc-provider.sh, as the README
#                       builds it, and MsvcEditor.exe, beside the installed DLLs and the
#                       MinGW-built provider MINGW_PROVIDER;
#   allocation-failure  MemoryLib.dll from FailingMemoryLib.cpp, linked with the installed
#                       MemoryLib.def, and AllocationFailureHost.exe, beside the installed module
#                       DLL and BSU.dll: this MemoryLib.dll takes the stand-in's place.
#
# Fails unless the program exits with 0 and its summary line counts no failure (a crash under
# Wine may well end with 0).
#
#   run-msvc-abi-test.sh MODE BUILD SOURCE WINE CMAKE CLANG LLD_LINK LLVM_DLLTOOL LLVM_OBJDUMP \
#                        LLVM_NM [MINGW_PROVIDER]
set -euo pipefail
mode=$1
build=$2
source=$3
wine=$4
cmake=$5
clang=$6
lld_link=$7
dlltool=$8
objdump=$9
nm=${10}
mingw_provider=${11:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
msvc="$source/tests/windows/msvc"
run="$work/run"
mkdir "$run"

"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log"

# The provider's flags (build-msvc-provider.sh), and the source root for the tests' own headers.
flags=(--target=x86_64-pc-windows-msvc -std=c++20 -O2 -Wall -Wextra -Werror
       -fno-exceptions -fno-rtti -nostdinc
       -isystem "$source/abi/msvc/include" -isystem "$prefix/include/EditorModuleRTS"
       -I"$source")
compile() { # SOURCE [OPTION...]: compiles tests/windows/msvc/SOURCE.cpp to $work/SOURCE.obj
  local name=$1
  shift
  "$clang" "${flags[@]}" "$@" -c "$msvc/$name.cpp" -o "$work/$name.obj"
}
link_program() { # NAME LIBRARY...: links $work/NAME.obj with the programs' start-up into $run
  local name=$1
  shift
  "$lld_link" /subsystem:console /nodefaultlib /entry:ProgramStart /out:"$run/$name.exe" \
              "$work/TestProgram.obj" "$work/$name.obj" "$@" \
              "$work/kernel32.lib" "$work/ntdll.lib"
}

for dll in kernel32 ntdll; do
  "$dlltool" -m i386:x86-64 -d "$msvc/$dll.def" -l "$work/$dll.lib"
done
compile TestProgram

case $mode in
editor)
  PATH="$(dirname "$clang"):$(dirname "$lld_link"):$(dirname "$dlltool"):$PATH" \
    bash "$msvc/build-msvc-provider.sh" "$prefix" "$work/provider"
  compile MsvcEditor
  link_program MsvcEditor \
    "$prefix/lib/EditorModuleRTS.lib" "$prefix/lib/MemoryLib.lib" "$prefix/lib/BSU.lib"
  cp "$prefix"/bin/*.dll "$work/provider/ExampleTypesMsvc.dll" "$mingw_provider" "$run/"
  program=MsvcEditor
  summary="msvc-editor"
  ;;
allocation-failure)
  # The host binds the module DLL's entries by the names the compiler gives them.
  compile ModuleEntries -O0
  "$cmake" -DOBJDUMP="$objdump" -DNM="$nm" -DMSVC_OBJECT="$work/ModuleEntries.obj" \
           -DDLL=EditorModuleRTS.dll -DOUTPUT="$work/ModuleEntries" \
           -P "$source/cmake/PairWindowsNames.cmake"
  compile FailingMemoryLib
  "$lld_link" /dll /nodefaultlib /noentry /def:"$prefix/lib/MemoryLib.def" \
              /out:"$run/MemoryLib.dll" /implib:"$work/FailingMemoryLib.lib" \
              "$work/FailingMemoryLib.obj" "$work/kernel32.lib"
  compile AllocationFailureHost -DMODULE_ENTRY_NAMES_INC="\"$work/ModuleEntries-names.inc\""
  link_program AllocationFailureHost "$work/FailingMemoryLib.lib"
  cp "$prefix/bin/EditorModuleRTS.dll" "$prefix/bin/BSU.dll" "$run/"
  program=AllocationFailureHost
  summary="msvc-allocation-failure"
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac

"$wine" "$run/$program.exe" | tee "$work/output"
if ! grep -q "^$summary: [0-9]* checks, 0 failed" "$work/output"; then
  echo "$program.exe ended without a summary of no failures" >&2
  exit 1
fi
