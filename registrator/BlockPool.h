//===- registrator/BlockPool.h - Memory for the store, taken in large blocks -*- C++ -*-===//
#pragma once

#include "registrator/OutOfMemory.h"

#include <cstddef>

/// Memory for many small records that live as long as the pool, carved in order from large
/// blocks taken from the store's memory (MemoryLib's operators).
///
/// One allocation serves many records, and the records of a block lie side by side in the order
/// they were made, so that walking or freeing them touches memory in that order too. A record
/// too large to share a block gets a block of its own, in the same order. Records are never
/// freed one by one: the pool frees every block when it dies.
class CBlockPool {
public:
  /// Records start at this alignment, that of pointers and sizes, and their sizes are multiples
  /// of it.
  static constexpr std::size_t ALIGNMENT = alignof(void *);

  /// Takes no memory until the first record.
  constexpr CBlockPool() noexcept = default;
  CBlockPool(const CBlockPool &) = delete;
  CBlockPool &operator=(const CBlockPool &) = delete;
  /// Frees every block, in the order they were taken.
  ~CBlockPool() { Clear(); }

  /// Frees every block, in the order they were taken, and leaves the pool empty.
  void Clear() noexcept;

  /// `nBytes` (a multiple of ALIGNMENT) of uninitialised memory, valid until the pool dies; a
  /// new block comes from `memory`. Null if `memory` has none, with the pool as it was.
  void *Allocate(std::size_t nBytes, CStoreMemory &memory) noexcept;

  /// Calls `visit(pBegin, pEnd)` for the records of every block, in the order the blocks were
  /// taken; within a block, the records lie from `pBegin` to `pEnd` in the order they were made.
  template <class TVisit> void ForEachBlock(TVisit &&visit) const {
    for (SBlock *pBlock = m_pFirst; pBlock != nullptr; pBlock = pBlock->pNext)
      visit(pBlock->Records(), pBlock->Records() + pBlock->nUsed);
  }

private:
  struct SBlock {
    SBlock *pNext;
    std::size_t nUsed; // Bytes of records made so far.

    // The records follow the header in the same allocation.
    char *Records() noexcept { return reinterpret_cast<char *>(this + 1); }
  };
  static_assert(sizeof(SBlock) % ALIGNMENT == 0);

  /// Takes a block for `nBytes` bytes of records from `memory` and puts it last; null if
  /// `memory` has none.
  SBlock *NewBlock(std::size_t nBytes, CStoreMemory &memory) noexcept;

  SBlock *m_pFirst = nullptr;
  SBlock *m_pLast = nullptr;
  SBlock *m_pCurrent = nullptr;    // The block that small records are carved from.
  std::size_t m_nCurrentBytes = 0; // The bytes of records it holds.
};
