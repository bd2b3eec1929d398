//===- registrator/StoreMemory.h - The store's memory: a refusal, not an exception -*- C++ -*-===//
#pragma once

#include <cstddef>
#include <new>
#include <utility>

/// Where the store's allocations come from once a recording has made its name's copy: the
/// memory library's non-throwing operator, and a block of its throwing operator's kept for a
/// request that the non-throwing one refused.
///
/// A refused request returns null and is remembered. The recording then undoes what it did and
/// returns to a frame with nothing to clean up, and only there calls Refill: the failure the
/// caller receives is the memory library's own, and no clean-up of ours has to run while it
/// passes. If memory came back, the recording runs again and its request takes the block.
/// Blocks from either source are released with ::operator delete.
class CStoreMemory {
public:
  /// Holds no block.
  constexpr CStoreMemory() noexcept = default;
  CStoreMemory(const CStoreMemory &) = delete;
  CStoreMemory &operator=(const CStoreMemory &) = delete;

  /// `nBytes` bytes: the kept block if it has as many, else from the non-throwing operator.
  /// Null if neither has them; Refill then asks for `nBytes`.
  void *Allocate(std::size_t nBytes) noexcept {
    if (m_pSpare != nullptr && m_nSpareBytes >= nBytes) {
      m_nSpareBytes = 0;
      return std::exchange(m_pSpare, nullptr);
    }
    // std::nothrow_t{} rather than std::nothrow: the object would be one more import from the
    // C++ runtime.
    void *pBlock = ::operator new (nBytes, std::nothrow_t{});
    if (pBlock == nullptr)
      m_nRefused = nBytes;
    return pBlock;
  }

  /// Asks the memory library's throwing operator for the bytes of the last refused request and
  /// keeps the block, in place of any kept before (too small for that request). Lets the
  /// operator's failure through, so call it only from a frame where nothing waits to be
  /// cleaned up.
  void Refill() {
    // The old block goes first: it is memory the operator may need.
    Release();
    m_pSpare = ::operator new(m_nRefused);
    m_nSpareBytes = m_nRefused;
  }

  /// Frees the kept block, if any.
  void Release() noexcept {
    ::operator delete(std::exchange(m_pSpare, nullptr));
    m_nSpareBytes = 0;
  }

private:
  void *m_pSpare = nullptr;
  std::size_t m_nSpareBytes = 0;
  std::size_t m_nRefused = 0; // The bytes of the last request that found no memory.
};
