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
/// Entries live in chunks linked head to tail. The first chunk lives inside the list, so that
/// finding a list brings its first entries along; each later chunk is a block of its own, twice
/// as large as the one before up to a bound. An entry never moves and is never removed while
/// the list lives, so references to it stay valid; for the same reason the list itself never
/// moves. The list is walked by following the links.
class CDelayedTypeList {
public:
  CDelayedTypeList() noexcept = default;
  CDelayedTypeList(const CDelayedTypeList &) = delete;
  CDelayedTypeList &operator=(const CDelayedTypeList &) = delete;
  ~CDelayedTypeList();

  /// Adds an entry with a copy of `typeName` and `factory` at the tail. If this throws, the
  /// list holds the same entries as before.
  void Append(const nstl::basic_string<char> &typeName, ObjectFactory factory);

  /// Calls `visit(entry)` for every entry from head to tail. The position after an entry is read
  /// only once `visit` has returned, so entries that `visit` appends are reached too.
  template <class TVisit> void Walk(TVisit &&visit) const {
    for (const SChunk *pChunk = &m_first.header; pChunk != nullptr; pChunk = pChunk->pNext) {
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

  /// Most keys hold a few types: this many live in the list itself.
  static constexpr std::size_t INLINE_ENTRIES = 4;

  struct SInlineChunk {
    SChunk header{nullptr, 0, INLINE_ENTRIES};
    alignas(DelayedTypeEntry) unsigned char storage[INLINE_ENTRIES * sizeof(DelayedTypeEntry)];
  };
  static_assert(offsetof(SInlineChunk, storage) == sizeof(SChunk));

  static std::size_t ChunkBytes(std::size_t nCapacity) noexcept;
  static SChunk *NewChunk(std::size_t nCapacity);

  SInlineChunk m_first;
  SChunk *m_pTail = &m_first.header;
};
