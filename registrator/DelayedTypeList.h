//===- registrator/DelayedTypeList.h - Append-only list of recorded types -*- C++ -*-===//
#pragma once

#include "host/ObjectBase.h"
#include "host/nstl/String.h"

#include <cstddef>

/// One recorded type: the registrator's own copy of the name, and the factory as given.
struct DelayedTypeEntry {
  nstl::basic_string<char> typeName;
  ObjectFactory factory;
};

/// An append-only list of entries with O(1) append at the tail.
///
/// Entries live in chunks linked head to tail, each twice as large as the one before up to a
/// bound; an entry never moves and is never removed while the list lives, so references to it
/// stay valid. The list is walked by following the links.
class CDelayedTypeList {
public:
  CDelayedTypeList() noexcept = default;
  CDelayedTypeList(CDelayedTypeList &&other) noexcept;
  CDelayedTypeList(const CDelayedTypeList &) = delete;
  CDelayedTypeList &operator=(const CDelayedTypeList &) = delete;
  CDelayedTypeList &operator=(CDelayedTypeList &&) = delete;
  ~CDelayedTypeList();

  /// Adds `entry` at the tail. If this throws, the list is unchanged.
  void Append(DelayedTypeEntry &&entry);

  /// Calls `visit(entry)` for every entry from head to tail. The position after an entry is read
  /// only once `visit` has returned, so entries that `visit` appends are reached too.
  template <class TVisit> void Walk(TVisit &&visit) const {
    for (const SChunk *pChunk = m_pHead; pChunk != nullptr; pChunk = pChunk->pNext) {
      // Chunks of one list are made at different times and lie apart: fetch the next one while
      // this one is visited.
      __builtin_prefetch(pChunk->pNext);
      for (std::size_t i = 0; i < pChunk->nUsed; ++i)
        visit(pChunk->Entries()[i]);
    }
  }

private:
  struct SChunk {
    SChunk *pNext = nullptr;
    std::size_t nUsed = 0;
    std::size_t nCapacity = 0;

    // The entries follow the header in the same block.
    DelayedTypeEntry *Entries() noexcept { return reinterpret_cast<DelayedTypeEntry *>(this + 1); }
    const DelayedTypeEntry *Entries() const noexcept {
      return reinterpret_cast<const DelayedTypeEntry *>(this + 1);
    }
  };
  static_assert(sizeof(SChunk) % alignof(DelayedTypeEntry) == 0);

  static std::size_t ChunkBytes(std::size_t nCapacity) noexcept;
  static SChunk *NewChunk(std::size_t nCapacity);

  SChunk *m_pHead = nullptr;
  SChunk *m_pTail = nullptr;
};
