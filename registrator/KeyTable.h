//===- registrator/KeyTable.h - The registrator's map from keys to lists -*- C++ -*-===//
#pragma once

#include "host/Compiler.h"
#include "registrator/BlockPool.h"
#include "registrator/DelayedTypeChunk.h"
#include "registrator/KeyHash.h"
#include "registrator/OutOfMemory.h"
#include "registrator/UnloadOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

/// A hash map from keys (byte strings, compared by length and bytes) to lists of entries, keys
/// hashed by `THash::Hash` (as NKeyHash::SHash): the store's is CKeyTable.
///
/// Open addressing with linear probing over a power-of-two table of slots. A slot holds what a
/// recording needs: part of the key's hash, its length and first bytes (the whole of a short
/// key), the first and last chunk of its list and the last one's count; so a recording under a
/// short key reads the slot only, and writes the entry. The chunks, with the bytes of long keys,
/// come from a block pool: they never move, so a list stays in place while the table grows, and a
/// walk survives recordings under new keys. Nothing is ever removed.
///
/// The members that are not inlined are defined in KeyTableImpl.h, for the files that make a
/// table of a hash of their own.
template <class THash> class CBasicKeyTable {
public:
  /// Starts empty, with no table until the first key; that table holds `nKeys` keys before it
  /// first grows.
  explicit constexpr CBasicKeyTable(std::size_t nKeys) noexcept : m_nFirstKeys(nKeys) {}
  /// Frees the table, then every name, in the order CUnloadOrder picks, then the chunks.
  ~CBasicKeyTable();
  CBasicKeyTable(const CBasicKeyTable &) = delete;
  CBasicKeyTable &operator=(const CBasicKeyTable &) = delete;

  /// Calls `visit(entry)` for every entry under `key`, in the order they were recorded. Counts
  /// and links are read only once `visit` has returned, so entries that `visit` appends under
  /// `key` are reached too, even if it adds keys and the table grows meanwhile. It writes the
  /// last recording's entry into its place, if that waits (see WritePendingEntry).
  template <class TVisit> void Walk(std::string_view key, TVisit &&visit) const;

  /// Appends an entry with a copy of `typeName` and `factory` to the list under `key`, adding
  /// the key first if it is new. If memory runs out, this throws what the memory library's
  /// throwing operator throws, and the map holds what it held before: nothing of the recording
  /// is left for a clean-up to undo when the exception leaves, so the same holds for an
  /// exception that runs no clean-up on its way (see OutOfMemory.h).
  void Append(std::string_view key, const nstl::basic_string<char> &typeName,
              ObjectFactory factory);

private:
  struct SSlot {
    SDelayedTypeChunk *pHead; // Null in a free slot.
    SDelayedTypeChunk *pTail;
    std::uint64_t nPrefix; // The key's first bytes, zero-padded.
    std::uint16_t nTag;    // The hash's top bits, which do not place the key: a first test.
    std::uint16_t nLength; // The key's length, or UINT16_MAX for any longer key.
    // The tail chunk's count and room, kept here only: a recording writes the entry but neither
    // reads nor writes the chunk's header, a line of its own once the chunk is long.
    std::uint16_t nTailUsed;
    std::uint16_t nTailCapacity;
  };
  /// Where a walk finds the count of its list's last chunk: the slot, valid while the table
  /// is the one it was found in.
  struct SCursor {
    std::string_view key;
    const SSlot *pSlots;
    const SSlot *pSlot;
  };
  /// What a key is looked up by.
  struct SKeyProbe {
    std::uint64_t nHash;
    std::uint64_t nPrefix;
    std::uint16_t nLength;
  };

  /// The hash, first bytes and length that `key` is looked up by.
  static SKeyProbe MakeProbe(std::string_view key) noexcept {
    return MakeProbe(key, NKeyHash::ShortWord(key.data(), key.size()));
  }
  /// The same, for `key` whose first bytes are `nPrefix`.
  static SKeyProbe MakeProbe(std::string_view key, std::uint64_t nPrefix) noexcept;
  /// The index of the slot holding `key`, or of the free slot where it would go.
  std::size_t Find(std::string_view key, const SKeyProbe &probe) const noexcept;
  /// A cursor on the slot holding `key`, or on the free slot where it would go.
  SCursor Start(std::string_view key) const noexcept;
  /// The entries counted in `pChunk`, a chunk of the list under the cursor's key: the last
  /// recording's among them, so the walk writes it first (WritePendingEntry). The cursor follows
  /// its slot when the table has grown.
  std::uint32_t Count(SCursor &cursor, const SDelayedTypeChunk *pChunk) const noexcept {
    if (pChunk->pNext != nullptr)
      return pChunk->nUsed;
    if (cursor.pSlots != m_pSlots)
      cursor = Start(cursor.key);
    return cursor.pSlot->nTailUsed;
  }
  /// Writes the last recording's entry into its place, if it waits for it. Const, as the walks
  /// that call it are: what it writes is no change a caller can see, only the entry that the
  /// list counts already, in its place.
  void WritePendingEntry() const noexcept {
    if (m_pPendingPlace != nullptr) {
      new (m_pPendingPlace) DelayedTypeEntry{std::move(m_pending.typeName), m_pending.factory};
      m_pPendingPlace = nullptr;
    }
  }
  /// Writes the count of every list's last chunk into the chunk.
  void StoreTailCounts() noexcept;
  /// Puts an entry of `name` and `factory` at the tail of the list in `slot`, which has room:
  /// counts it, and keeps it to be written into its place at the next call.
  void PutEntry(SSlot &slot, nstl::basic_string<char> &&name, ObjectFactory factory) noexcept;
  /// Appends as Append does under a key that `slot`, its lookup's result, shows absent or with
  /// its last chunk full; unless memory is refused after the name's copy: then it undoes what it
  /// did, the copy included, and returns false, with the refused request in m_memory. Only the
  /// name's copy throws, before anything needs undoing.
  bool TryAppendMakingRoom(std::string_view key, const SKeyProbe &probe, SSlot &slot,
                           const nstl::basic_string<char> &typeName, ObjectFactory factory);
  /// Appends as Append does, under any key.
  void AppendUnderAnyKey(std::string_view key, const nstl::basic_string<char> &typeName,
                         ObjectFactory factory);
  /// Appends as Append does if `slot`, the lookup's result, holds the key with room in its last
  /// chunk; else false, with nothing done. Only the name's copy throws, before anything is done.
  bool TryAppendWithRoom(SSlot &slot, const nstl::basic_string<char> &typeName,
                         ObjectFactory factory);
  /// Adds `key`, which is absent, with an empty first chunk, and returns its slot; null if
  /// memory was refused, with the key absent (the table may have grown).
  SSlot *AddKey(std::string_view key, const SKeyProbe &probe) noexcept;
  /// Grows the table, if it must, so that one more key fits; false if memory was refused, with
  /// the table as it was.
  bool ReserveOneMore() noexcept;
  /// Frees the table, unless it is the one of no keys.
  void FreeSlots() noexcept;
  /// An empty chunk from the pool, with room for `nCapacity` entries and `nKeyBytes` key bytes;
  /// null if memory was refused.
  SDelayedTypeChunk *NewChunk(std::size_t nCapacity, std::size_t nKeyBytes) noexcept;

  // Until the first key, a table of one free slot that is never written: lookups need no test.
  static inline SSlot s_noKeys[1] = {};

  std::size_t m_nFirstKeys;
  std::size_t m_nMask = 0; // The capacity, a power of two, less one.
  SSlot *m_pSlots = s_noKeys;
  // The slot of the last recording under a short key, or the table of no keys: a short key
  // equal to its key needs no lookup. The table's growth resets it.
  SSlot *m_pLastSlot = s_noKeys;
  std::size_t m_nKeys = 0;
  CUnloadOrder m_unloadOrder;
  // The last recording's entry and its place, which its list counts already: it is written at
  // the next call, recording or walk. The recording fetched the place's line, out of the caches
  // under keys at random, and the memory library's operators, whose atomic operations wait for
  // every store before them, would otherwise hold the next recording up until it had landed.
  // Mutable: a walk, const, must write it before it reads the count that includes it.
  mutable DelayedTypeEntry *m_pPendingPlace = nullptr;
  mutable DelayedTypeEntry m_pending{};
  CStoreMemory m_memory;
  CBlockPool m_pool;
};

// The lookup is inlined into the walks, which the registrator's files instantiate, as into the
// recordings.

template <class THash>
EDITOR_FORCE_INLINE typename CBasicKeyTable<THash>::SKeyProbe
CBasicKeyTable<THash>::MakeProbe(std::string_view key, std::uint64_t nPrefix) noexcept {
  return {THash::Hash(nPrefix, key.size(), key.data() + NKeyHash::PREFIX_BYTES), nPrefix,
          static_cast<std::uint16_t>(key.size() < UINT16_MAX ? key.size() : UINT16_MAX)};
}

template <class THash>
EDITOR_FORCE_INLINE std::size_t CBasicKeyTable<THash>::Find(std::string_view key,
                                                            const SKeyProbe &probe) const noexcept {
  constexpr std::size_t PREFIX_BYTES = NKeyHash::PREFIX_BYTES;
  const std::uint16_t nTag = NKeyHash::Tag(probe.nHash);
  for (std::size_t i = probe.nHash & m_nMask;; i = (i + 1) & m_nMask) {
    const SSlot &slot = m_pSlots[i];
    if (slot.pHead == nullptr)
      return i;
    if (slot.nTag == nTag && slot.nLength == probe.nLength && slot.nPrefix == probe.nPrefix &&
        (key.size() <= PREFIX_BYTES ||
         (slot.pHead->KeyByteCount() == key.size() - PREFIX_BYTES &&
          std::memcmp(slot.pHead->KeyBytes(), key.data() + PREFIX_BYTES,
                      key.size() - PREFIX_BYTES) == 0)))
      return i;
  }
}

template <class THash>
EDITOR_FORCE_INLINE typename CBasicKeyTable<THash>::SCursor
CBasicKeyTable<THash>::Start(std::string_view key) const noexcept {
  return {key, m_pSlots, m_pSlots + Find(key, MakeProbe(key))};
}

template <class THash>
template <class TVisit>
void CBasicKeyTable<THash>::Walk(std::string_view key, TVisit &&visit) const {
  SCursor cursor = Start(key);
  for (const SDelayedTypeChunk *pChunk = cursor.pSlot->pHead; pChunk != nullptr;
       pChunk = pChunk->pNext) {
    // Chunks of one list are made at different times and lie apart: fetch the next one while
    // this one is visited.
    EDITOR_PREFETCH(pChunk->pNext);
    const DelayedTypeEntry *pEntries = pChunk->Entries();
    for (std::uint32_t i = 0;;) {
      // The walk's one write: the last recording's entry, perhaps made by `visit` just now,
      // goes to its place before the count that includes it is read.
      WritePendingEntry();
      const std::uint32_t nUsed = Count(cursor, pChunk);
      if (i == nUsed)
        break;
      for (; i < nUsed; ++i)
        visit(pEntries[i]);
    }
  }
}

/// The store's key table.
using CKeyTable = CBasicKeyTable<NKeyHash::SHash>;
