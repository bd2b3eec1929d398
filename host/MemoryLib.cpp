//===- host/MemoryLib.cpp - Counting global allocation operators -----------------===//
//
// Every block carries a header in front of it that records the size its caller asked for, so
// that unsized releases are counted as exactly as sized ones. The header is as large as the
// block's alignment, which keeps the caller's pointer aligned.
//
//===----------------------------------------------------------------------------===//
#include "host/MemoryLib.h"
#include "host/AlignedHeap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_nLiveBlocks{0};
std::atomic<std::size_t> g_nLiveBytes{0};
std::atomic<std::size_t> g_nAllocations{0};

constexpr std::size_t BASIC_ALIGNMENT = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

std::size_t HeaderSize(std::size_t nAlignment) noexcept {
  return nAlignment > BASIC_ALIGNMENT ? nAlignment : BASIC_ALIGNMENT;
}

std::size_t &StoredSize(void *pBlock) noexcept {
  return *(static_cast<std::size_t *>(pBlock) - 1);
}

/// One attempt; null when the system has no memory (or the size overflows).
void *TryAllocate(std::size_t nSize, std::size_t nAlignment) noexcept {
  const std::size_t nHeader = HeaderSize(nAlignment);
  if (nSize > SIZE_MAX - 2 * nHeader)
    return nullptr;
  void *pRaw = nullptr;
  if (nAlignment <= BASIC_ALIGNMENT) {
    pRaw = std::malloc(nHeader + nSize);
  } else {
    const std::size_t nTotal = (nHeader + nSize + nAlignment - 1) / nAlignment * nAlignment;
    pRaw = NAlignedHeap::Allocate(nAlignment, nTotal);
  }
  if (pRaw == nullptr)
    return nullptr;
  void *pBlock = static_cast<char *>(pRaw) + nHeader;
  StoredSize(pBlock) = nSize;
  g_nLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  g_nLiveBytes.fetch_add(nSize, std::memory_order_relaxed);
  g_nAllocations.fetch_add(1, std::memory_order_relaxed);
  return pBlock;
}

/// The throwing form: asks the new-handler for memory until it gives up, as the language
/// requires of the replaceable operators.
void *Allocate(std::size_t nSize, std::size_t nAlignment) {
  for (;;) {
    if (void *pBlock = TryAllocate(nSize, nAlignment))
      return pBlock;
    std::new_handler pHandler = std::get_new_handler();
    if (pHandler == nullptr)
      throw std::bad_alloc();
    pHandler();
  }
}

void *AllocateNoThrow(std::size_t nSize, std::size_t nAlignment) noexcept {
  try {
    return Allocate(nSize, nAlignment);
  } catch (...) {
    return nullptr;
  }
}

void Release(void *pBlock, std::size_t nAlignment) noexcept {
  if (pBlock == nullptr)
    return;
  g_nLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  g_nLiveBytes.fetch_sub(StoredSize(pBlock), std::memory_order_relaxed);
  void *pRaw = static_cast<char *>(pBlock) - HeaderSize(nAlignment);
  if (nAlignment <= BASIC_ALIGNMENT)
    std::free(pRaw);
  else
    NAlignedHeap::Release(pRaw);
}

std::size_t Alignment(std::align_val_t alignment) noexcept {
  return static_cast<std::size_t>(alignment);
}

} // namespace

namespace NMemoryLib {

std::size_t GetLiveBlockCount() noexcept {
  return g_nLiveBlocks.load(std::memory_order_relaxed);
}
std::size_t GetLiveByteCount() noexcept {
  return g_nLiveBytes.load(std::memory_order_relaxed);
}
std::size_t GetAllocationCount() noexcept {
  return g_nAllocations.load(std::memory_order_relaxed);
}

} // namespace NMemoryLib

// The replaceable operators. The sized releases ignore the size: the header holds it.

void *operator new(std::size_t nSize) {
  return Allocate(nSize, BASIC_ALIGNMENT);
}
void *operator new[](std::size_t nSize) {
  return Allocate(nSize, BASIC_ALIGNMENT);
}
void *operator new(std::size_t nSize, const std::nothrow_t &) noexcept {
  return AllocateNoThrow(nSize, BASIC_ALIGNMENT);
}
void *operator new[](std::size_t nSize, const std::nothrow_t &) noexcept {
  return AllocateNoThrow(nSize, BASIC_ALIGNMENT);
}
void *operator new(std::size_t nSize, std::align_val_t alignment) {
  return Allocate(nSize, Alignment(alignment));
}
void *operator new[](std::size_t nSize, std::align_val_t alignment) {
  return Allocate(nSize, Alignment(alignment));
}
void *operator new(std::size_t nSize, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return AllocateNoThrow(nSize, Alignment(alignment));
}
void *operator new[](std::size_t nSize, std::align_val_t alignment,
                     const std::nothrow_t &) noexcept {
  return AllocateNoThrow(nSize, Alignment(alignment));
}

void operator delete(void *pBlock) noexcept {
  Release(pBlock, BASIC_ALIGNMENT);
}
void operator delete[](void *pBlock) noexcept {
  Release(pBlock, BASIC_ALIGNMENT);
}
void operator delete(void *pBlock, const std::nothrow_t &) noexcept {
  Release(pBlock, BASIC_ALIGNMENT);
}
void operator delete[](void *pBlock, const std::nothrow_t &) noexcept {
  Release(pBlock, BASIC_ALIGNMENT);
}
void operator delete(void *pBlock, std::size_t) noexcept {
  Release(pBlock, BASIC_ALIGNMENT);
}
void operator delete[](void *pBlock, std::size_t) noexcept {
  Release(pBlock, BASIC_ALIGNMENT);
}
void operator delete(void *pBlock, std::align_val_t alignment) noexcept {
  Release(pBlock, Alignment(alignment));
}
void operator delete[](void *pBlock, std::align_val_t alignment) noexcept {
  Release(pBlock, Alignment(alignment));
}
void operator delete(void *pBlock, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  Release(pBlock, Alignment(alignment));
}
void operator delete[](void *pBlock, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  Release(pBlock, Alignment(alignment));
}
void operator delete(void *pBlock, std::size_t, std::align_val_t alignment) noexcept {
  Release(pBlock, Alignment(alignment));
}
void operator delete[](void *pBlock, std::size_t, std::align_val_t alignment) noexcept {
  Release(pBlock, Alignment(alignment));
}

// How the operators are exported is the platform's affair: on Linux under version nodes (see
// host/MemoryLib.map), on Windows by the module-definition file the build makes from the names
// of host/Windows/MemoryLibEntries.cpp (cmake/WindowsExports.cmake).
#if !defined(_WIN32)
#include "host/Unix/MemoryLibExports.inc"
#endif
