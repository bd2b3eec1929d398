#!/usr/bin/env bash
# Builds the example type provider for the MSVC x64 ABI against an installed Windows package, as
# an MSVC build of a plug-in makes it, with no MSVC: clang for x86_64-pc-windows-msvc,
# freestanding (abi/msvc/include stands in for MSVC's headers; with no C runtime, DllStart.cpp
# runs the static constructors that record the types), linked by lld-link against the package's
# import libraries, by the MSVC names. Writes OUTPUT/ExampleTypesMsvc.dll, to be put beside the
# package's DLLs. Run from anywhere; clang++, lld-link and llvm-dlltool come from PATH.
#
#   build-msvc-provider.sh PREFIX OUTPUT
#
# No C++ exceptions and no run-time type information: their support (__CxxFrameHandler3,
# type_info's dispatch table) lives in MSVC's runtime, which is not here. Neither changes the
# names, the dispatch slots or the destructors that cross between the DLLs.
set -euo pipefail
prefix=$1
out=$2
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
msvc="$source/tests/windows/msvc"
mkdir -p "$out"

flags=(--target=x86_64-pc-windows-msvc -std=c++20 -O2 -Wall -Wextra -Werror
       -fno-exceptions -fno-rtti -nostdinc
       -isystem "$source/abi/msvc/include" -isystem "$prefix/include/EditorModuleRTS")
llvm-dlltool -m i386:x86-64 -d "$msvc/ntdll.def" -l "$out/ntdll.lib"
clang++ "${flags[@]}" -c "$source/examples/ExampleTypes.cpp" -o "$out/ExampleTypes.obj"
clang++ "${flags[@]}" -c "$msvc/DllStart.cpp" -o "$out/DllStart.obj"
lld-link /dll /nodefaultlib /entry:DllStart /out:"$out/ExampleTypesMsvc.dll" \
         "$out/ExampleTypes.obj" "$out/DllStart.obj" \
         "$prefix/lib/EditorModuleRTS.lib" "$prefix/lib/MemoryLib.lib" "$out/ntdll.lib"
