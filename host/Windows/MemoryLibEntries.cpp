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
using std::align_val_t;
using std::nothrow_t;
using std::size_t;

using New = void *(size_t);
using NewNothrow = void *(size_t, const nothrow_t &) noexcept;
using NewAligned = void *(size_t, align_val_t);
using NewAlignedNothrow = void *(size_t, align_val_t, const nothrow_t &) noexcept;
using Delete = void(void *) noexcept;
using DeleteNothrow = void(void *, const nothrow_t &) noexcept;
using DeleteSized = void(void *, size_t) noexcept;
using DeleteAligned = void(void *, align_val_t) noexcept;
using DeleteAlignedNothrow = void(void *, align_val_t, const nothrow_t &) noexcept;
using DeleteSizedAligned = void(void *, size_t, align_val_t) noexcept;
} // namespace

// The casts pick each form; each use must stay in this function, where the build looks for it.
#define USE(type, function) UseEntry(reinterpret_cast<const void *>(static_cast<type *>(&function)))

extern "C" void UseEntries() {
  UseEntry(reinterpret_cast<const void *>(&NMemoryLib::GetLiveBlockCount));
  UseEntry(reinterpret_cast<const void *>(&NMemoryLib::GetLiveByteCount));
  UseEntry(reinterpret_cast<const void *>(&NMemoryLib::GetAllocationCount));
  USE(New, operator new);
  USE(New, operator new[]);
  USE(NewNothrow, operator new);
  USE(NewNothrow, operator new[]);
  USE(NewAligned, operator new);
  USE(NewAligned, operator new[]);
  USE(NewAlignedNothrow, operator new);
  USE(NewAlignedNothrow, operator new[]);
  USE(Delete, operator delete);
  USE(Delete, operator delete[]);
  USE(DeleteNothrow, operator delete);
  USE(DeleteNothrow, operator delete[]);
  USE(DeleteSized, operator delete);
  USE(DeleteSized, operator delete[]);
  USE(DeleteAligned, operator delete);
  USE(DeleteAligned, operator delete[]);
  USE(DeleteAlignedNothrow, operator delete);
  USE(DeleteAlignedNothrow, operator delete[]);
  USE(DeleteSizedAligned, operator delete);
  USE(DeleteSizedAligned, operator delete[]);
}
