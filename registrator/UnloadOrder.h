//===- registrator/UnloadOrder.h - The order the store goes back to the heap in -*- C++ -*-===//
//
// The order of the unload's releases answers to the heap underneath MemoryLib. glibc's puts each
// small block it is given back on a list of its own size, as it comes, and merges them with their
// free neighbours only when a release leaves a free block of 64 KiB or more: then every listed
// block is merged at once, which costs about as much again as the releases themselves. So the
// names go last: everything else of the store before them, and after them only the pool's blocks,
// each smaller than that. And the names go in the order of their addresses, or near it, so that
// the heap's work for each touches memory next to the last, and so do the merges that follow.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "registrator/BlockPool.h"
#include "registrator/DelayedTypeChunk.h"

#include <cstddef>

/// The order in which the names of the entries, and then the blocks of the pool that holds
/// their chunks, go back to the heap at the unload; and what it goes by, noted as the entries
/// are made.
class CUnloadOrder {
public:
  /// A release that leaves a free block of this many bytes or more makes glibc's heap merge
  /// every small block released before it.
  static constexpr std::size_t HEAP_MERGE_BYTES = 64 * 1024;

  /// Nothing noted.
  constexpr CUnloadOrder() noexcept = default;
  CUnloadOrder(const CUnloadOrder &) = delete;
  CUnloadOrder &operator=(const CUnloadOrder &) = delete;

  /// Notes that `pChunk` is the chunk made last.
  void NoteNewChunk(const SDelayedTypeChunk *pChunk) noexcept { m_pNewest = pChunk; }
  /// Notes a recording that added a key. It counts as out of the chunks' order: a store of keys
  /// with a type or two each is unloaded fastest in the names' order, which leaves the heap's
  /// free memory in order too.
  void NoteNewKey() noexcept { ++m_nScattered; }
  /// Notes an entry made in `pChunk`.
  void NoteEntry(const SDelayedTypeChunk *pChunk) noexcept {
    ++m_nEntries;
    m_nScattered += pChunk != m_pNewest;
  }

  /// Destroys the name of every entry noted, in the order that suits the heap, then frees
  /// `pool`'s blocks. `pool` holds the entries' chunks only, one after the other, each with its
  /// count of entries made, and every other block of the store has been freed already: the
  /// names go after them, and a sort of the names takes the memory they left.
  void ReleaseNamesThenPool(CBlockPool &pool) noexcept;

private:
  std::size_t m_nEntries = 0;
  // The chunk made last, and how many recordings added a key or went to another chunk: the
  // order of the chunks is the order of the recordings but for the latter.
  const SDelayedTypeChunk *m_pNewest = nullptr;
  std::size_t m_nScattered = 0;
};
