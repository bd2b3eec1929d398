//===- host/Windows/MemoryLibEntries.cpp - Every entry of MemoryLib.dll, for its names ---===//
//
// Never linked: the build compiles this file once with the DLL's compiler and once for the MSVC
// x64 ABI, and pairs the names each gives the entries in the order UseEntries refers to them
// (cmake/WindowsExports.cmake): the counters and every replaceable allocation and release
// operator, the forms an MSVC-built editor's MemoryLib.dll exports.
//
//===----------------------------------------------------------------------------===//
#include "host/MemoryLib.h"

#include <cstddef>
#include <new>

extern "C" void UseEntry(const void *pEntry);

namespace {
#define MEMORYLIB_OPERATOR_FORM(FORM, ...) using FORM = __VA_ARGS__;
#include "host/AllocationOperators.def"
} // namespace

// The casts pick each form; each use must stay in this function, where the build looks for it.
#define USE(type, function) UseEntry(reinterpret_cast<const void *>(static_cast<type *>(&function)))

extern "C" void UseEntries() {
  UseEntry(reinterpret_cast<const void *>(&NMemoryLib::GetLiveBlockCount));
  UseEntry(reinterpret_cast<const void *>(&NMemoryLib::GetLiveByteCount));
  UseEntry(reinterpret_cast<const void *>(&NMemoryLib::GetAllocationCount));
#define MEMORYLIB_OPERATOR(FORM, FUNCTION, MANGLED, RUNTIME_NODE) USE(FORM, FUNCTION);
#include "host/AllocationOperators.def"
}
