//===- tests/windows/msvc/FailingMemoryLib.cpp - MemoryLib, failing on request -===//
//
// Linked freestanding, with the installed MemoryLib.def as its module-definition file: the link
// fails unless every operator the stand-in exports is defined here under the same MSVC name.
// Blocks come from the process heap, each with a header in front that holds the size its caller
// asked for (so that unsized releases are counted exactly) and, for an alignment above the
// heap's, where the heap's block starts.
//
//===----------------------------------------------------------------------------===//
#include "tests/windows/msvc/FailingMemoryLib.h"

#include "host/MemoryLib.h"

#include <new>
#include <windows.h>

#pragma comment(linker, "/export:FailAllocationsFrom")
#pragma comment(linker, "/export:StopFailingAllocations")

namespace {

std::size_t g_nLiveBlocks = 0;
std::size_t g_nLiveBytes = 0;
std::size_t g_nAllocations = 0;

bool g_bArmed = false;
std::size_t g_nUntilFailure = 0;
std::size_t g_nFailed = 0;

// HeapAlloc's alignment on x64, and so that of a block right after the header.
constexpr std::size_t HEAP_ALIGNMENT = 16;

struct SHeader {
  void *pHeapBlock;
  std::size_t nBytes;
};
static_assert(sizeof(SHeader) == HEAP_ALIGNMENT);

SHeader &HeaderOf(void *pBlock) {
  return static_cast<SHeader *>(pBlock)[-1];
}

bool FailsNow() {
  if (!g_bArmed)
    return false;
  if (g_nUntilFailure != 0) {
    --g_nUntilFailure;
    return false;
  }
  ++g_nFailed;
  return true;
}

/// One attempt: null when failing on request, or when the heap has no memory.
void *TryAllocate(std::size_t nBytes, std::size_t nAlignment) noexcept {
  if (FailsNow())
    return nullptr;
  const std::size_t nSlack = nAlignment > HEAP_ALIGNMENT ? nAlignment : 0;
  if (nBytes > static_cast<std::size_t>(-1) - sizeof(SHeader) - nSlack)
    return nullptr;
  void *pHeapBlock = ::HeapAlloc(::GetProcessHeap(), 0, sizeof(SHeader) + nSlack + nBytes);
  if (pHeapBlock == nullptr)
    return nullptr;
  auto nAddress = reinterpret_cast<ULONG_PTR>(pHeapBlock) + sizeof(SHeader);
  if (nSlack != 0)
    nAddress = (nAddress + nAlignment - 1) / nAlignment * nAlignment;
  void *pBlock = reinterpret_cast<void *>(nAddress);
  HeaderOf(pBlock) = {pHeapBlock, nBytes};
  ++g_nLiveBlocks;
  g_nLiveBytes += nBytes;
  ++g_nAllocations;
  return pBlock;
}

/// The throwing form. MSVC's operator new throws std::bad_alloc, which its throw raises as a
/// system exception of MSVC_CXX_EXCEPTION_CODE; the callers here catch it by that code only, so
/// it carries no throw information. No new-handler is asked: none can be installed without the
/// C runtime.
void *Allocate(std::size_t nBytes, std::size_t nAlignment) {
  void *pBlock = TryAllocate(nBytes, nAlignment);
  if (pBlock == nullptr)
    ::RaiseException(MSVC_CXX_EXCEPTION_CODE, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return pBlock;
}

void Release(void *pBlock) noexcept {
  if (pBlock == nullptr)
    return;
  const SHeader header = HeaderOf(pBlock);
  --g_nLiveBlocks;
  g_nLiveBytes -= header.nBytes;
  ::HeapFree(::GetProcessHeap(), 0, header.pHeapBlock);
}

std::size_t Alignment(std::align_val_t alignment) noexcept {
  return static_cast<std::size_t>(alignment);
}

} // namespace

void FailAllocationsFrom(std::size_t nSucceeding) {
  g_bArmed = true;
  g_nUntilFailure = nSucceeding;
  g_nFailed = 0;
}

std::size_t StopFailingAllocations() {
  g_bArmed = false;
  return g_nFailed;
}

namespace NMemoryLib {

std::size_t GetLiveBlockCount() noexcept {
  return g_nLiveBlocks;
}
std::size_t GetLiveByteCount() noexcept {
  return g_nLiveBytes;
}
std::size_t GetAllocationCount() noexcept {
  return g_nAllocations;
}

} // namespace NMemoryLib

// The replaceable operators. The sized and aligned releases need neither: the header holds both.

void *operator new(std::size_t nBytes) {
  return Allocate(nBytes, HEAP_ALIGNMENT);
}
void *operator new[](std::size_t nBytes) {
  return Allocate(nBytes, HEAP_ALIGNMENT);
}
void *operator new(std::size_t nBytes, const std::nothrow_t &) noexcept {
  return TryAllocate(nBytes, HEAP_ALIGNMENT);
}
void *operator new[](std::size_t nBytes, const std::nothrow_t &) noexcept {
  return TryAllocate(nBytes, HEAP_ALIGNMENT);
}
void *operator new(std::size_t nBytes, std::align_val_t alignment) {
  return Allocate(nBytes, Alignment(alignment));
}
void *operator new[](std::size_t nBytes, std::align_val_t alignment) {
  return Allocate(nBytes, Alignment(alignment));
}
void *operator new(std::size_t nBytes, std::align_val_t alignment,
                   const std::nothrow_t &) noexcept {
  return TryAllocate(nBytes, Alignment(alignment));
}
void *operator new[](std::size_t nBytes, std::align_val_t alignment,
                     const std::nothrow_t &) noexcept {
  return TryAllocate(nBytes, Alignment(alignment));
}

void operator delete(void *pBlock) noexcept {
  Release(pBlock);
}
void operator delete[](void *pBlock) noexcept {
  Release(pBlock);
}
void operator delete(void *pBlock, const std::nothrow_t &) noexcept {
  Release(pBlock);
}
void operator delete[](void *pBlock, const std::nothrow_t &) noexcept {
  Release(pBlock);
}
void operator delete(void *pBlock, std::size_t) noexcept {
  Release(pBlock);
}
void operator delete[](void *pBlock, std::size_t) noexcept {
  Release(pBlock);
}
void operator delete(void *pBlock, std::align_val_t) noexcept {
  Release(pBlock);
}
void operator delete[](void *pBlock, std::align_val_t) noexcept {
  Release(pBlock);
}
void operator delete(void *pBlock, std::align_val_t, const std::nothrow_t &) noexcept {
  Release(pBlock);
}
void operator delete[](void *pBlock, std::align_val_t, const std::nothrow_t &) noexcept {
  Release(pBlock);
}
void operator delete(void *pBlock, std::size_t, std::align_val_t) noexcept {
  Release(pBlock);
}
void operator delete[](void *pBlock, std::size_t, std::align_val_t) noexcept {
  Release(pBlock);
}
