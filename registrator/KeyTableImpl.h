//===- registrator/KeyTableImpl.h - The key table's members out of line -*- C++ -*-===//
//
// Included only by the files that make a key table: KeyTable.cpp, for the store's hash, and the
// tests, for hashes of their own.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "registrator/KeyTable.h"

#include <algorithm>

namespace NKeyTableLayout {

// At most four slots in five are taken: with the short keys in the slots, a probe mostly reads
// one or two adjacent cache lines, and the table stays small.
inline constexpr std::size_t KEYS_PER_FIVE_SLOTS = 4;

/// Whether `nKeys` keys fit a table of `nCapacity` slots.
constexpr bool Fits(std::size_t nKeys, std::size_t nCapacity) noexcept {
  return 5 * nKeys <= KEYS_PER_FIVE_SLOTS * nCapacity;
}
/// The capacity of the first table, for `nKeys` keys.
constexpr std::size_t CapacityFor(std::size_t nKeys) noexcept {
  std::size_t nCapacity = 8;
  while (!Fits(nKeys, nCapacity))
    nCapacity *= 2;
  return nCapacity;
}
// Most keys hold up to a dozen types: the first chunk has room for them all, so that the walk
// of a short list reads one chunk.
inline constexpr std::size_t FIRST_CHUNK_ENTRIES = 12;
// A few keys hold many types. Doubling the chunks keeps the chunks per entry of a long list
// few; the bound keeps the room left at its tail small.
inline constexpr std::size_t MAX_CHUNK_ENTRIES = 512;

} // namespace NKeyTableLayout

template <class THash> CBasicKeyTable<THash>::~CBasicKeyTable() {
  WritePendingEntry();
  StoreTailCounts();
  // Everything but the names and the chunks goes first, as the unload's order asks: the kept
  // block, which leaves room for its sort, and the table.
  m_memory.Release();
  FreeSlots();
  m_unloadOrder.ReleaseNamesThenPool(m_pool);
}

template <class THash> void CBasicKeyTable<THash>::StoreTailCounts() noexcept {
  for (std::size_t i = 0; i <= m_nMask; ++i)
    if (m_pSlots[i].pHead != nullptr)
      m_pSlots[i].pTail->nUsed = m_pSlots[i].nTailUsed;
}

template <class THash> void CBasicKeyTable<THash>::FreeSlots() noexcept {
  if (m_pSlots != s_noKeys)
    ::operator delete(m_pSlots);
}

template <class THash>
SDelayedTypeChunk *CBasicKeyTable<THash>::NewChunk(std::size_t nCapacity,
                                                   std::size_t nKeyBytes) noexcept {
  void *pMemory = m_pool.Allocate(SDelayedTypeChunk::Bytes(nCapacity, nKeyBytes), m_memory);
  if (pMemory == nullptr)
    return nullptr;
  auto *pChunk =
      new (pMemory) SDelayedTypeChunk{nullptr, 0, static_cast<std::uint16_t>(nCapacity), false};
  m_unloadOrder.NoteNewChunk(pChunk);
  return pChunk;
}

template <class THash> bool CBasicKeyTable<THash>::ReserveOneMore() noexcept {
  using NKeyHash::PREFIX_BYTES;
  if (m_pSlots != s_noKeys && NKeyTableLayout::Fits(m_nKeys + 1, m_nMask + 1))
    return true;
  const std::size_t nCapacity =
      m_pSlots == s_noKeys ? NKeyTableLayout::CapacityFor(m_nFirstKeys) : 2 * (m_nMask + 1);
  SSlot *pSlots = static_cast<SSlot *>(m_memory.Allocate(nCapacity * sizeof(SSlot)));
  if (pSlots == nullptr)
    return false;
  std::fill_n(pSlots, nCapacity, SSlot{});
  const std::size_t nMask = nCapacity - 1;
  for (std::size_t i = 0; i <= m_nMask; ++i) {
    const SSlot &slot = m_pSlots[i];
    if (slot.pHead == nullptr)
      continue;
    // A short key is all in its slot; a long one's hash takes the rest from its first chunk.
    const bool bLong = slot.nLength > PREFIX_BYTES;
    const std::size_t nLength = bLong ? PREFIX_BYTES + slot.pHead->KeyByteCount() : slot.nLength;
    std::size_t j =
        THash::Hash(slot.nPrefix, nLength, bLong ? slot.pHead->KeyBytes() : nullptr) & nMask;
    while (pSlots[j].pHead != nullptr)
      j = (j + 1) & nMask;
    pSlots[j] = slot;
  }
  FreeSlots();
  m_pSlots = pSlots;
  m_nMask = nMask;
  m_pLastSlot = s_noKeys;
  return true;
}

template <class THash>
EDITOR_FORCE_INLINE typename CBasicKeyTable<THash>::SSlot *
CBasicKeyTable<THash>::AddKey(std::string_view key, const SKeyProbe &probe) noexcept {
  using NKeyHash::PREFIX_BYTES;
  if (!ReserveOneMore())
    return nullptr;
  const std::size_t nKeyBytes = key.size() > PREFIX_BYTES ? key.size() - PREFIX_BYTES : 0;
  SDelayedTypeChunk *pHead = NewChunk(NKeyTableLayout::FIRST_CHUNK_ENTRIES, nKeyBytes);
  // A table that grew holds the same keys as before: it stays, and only the new key is undone.
  if (pHead == nullptr)
    return nullptr;
  if (nKeyBytes != 0)
    pHead->SetKeyBytes(key.data() + PREFIX_BYTES, nKeyBytes);
  SSlot &slot = m_pSlots[Find(key, probe)];
  // The room is the chunk's, not the constant: g++ made a word of the constant and the count's 0
  // and read it from the library's read-only data, whose page nothing else touches before the
  // first recording, so that each fresh load of the library paid a page fault there.
  const std::uint16_t nTag = NKeyHash::Tag(probe.nHash);
  slot = {pHead, pHead, probe.nPrefix, nTag, probe.nLength, 0, pHead->nCapacity};
  ++m_nKeys;
  m_unloadOrder.NoteNewKey();
  return &slot;
}

template <class THash>
EDITOR_FORCE_INLINE void CBasicKeyTable<THash>::PutEntry(SSlot &slot,
                                                         nstl::basic_string<char> &&name,
                                                         ObjectFactory factory) noexcept {
  const std::uint16_t nUsed = slot.nTailUsed;
  WritePendingEntry();
  m_pPendingPlace = slot.pTail->Entries() + nUsed;
  m_pending.typeName.swap(name);
  m_pending.factory = factory;
  slot.nTailUsed = nUsed + 1u;
  m_unloadOrder.NoteEntry(slot.pTail);
}

template <class THash>
EDITOR_FORCE_INLINE bool
CBasicKeyTable<THash>::TryAppendMakingRoom(std::string_view key, const SKeyProbe &probe,
                                           SSlot &slot, const nstl::basic_string<char> &typeName,
                                           ObjectFactory factory) {
  using NKeyTableLayout::MAX_CHUNK_ENTRIES;
  nstl::basic_string<char> name(typeName);
  SSlot *pSlot = &slot;
  if (pSlot->pHead == nullptr && (pSlot = AddKey(key, probe)) == nullptr)
    return false;
  if (pSlot->nTailUsed == pSlot->nTailCapacity) {
    const std::size_t nDoubled = 2 * std::size_t{pSlot->nTailCapacity};
    const std::size_t nCapacity = nDoubled < MAX_CHUNK_ENTRIES ? nDoubled : MAX_CHUNK_ENTRIES;
    SDelayedTypeChunk *pChunk = NewChunk(nCapacity, 0);
    if (pChunk == nullptr)
      return false;
    pSlot->pTail->nUsed = pSlot->nTailUsed;
    pSlot->pTail->pNext = pChunk;
    pSlot->pTail = pChunk;
    pSlot->nTailUsed = 0;
    pSlot->nTailCapacity = static_cast<std::uint16_t>(nCapacity);
  }
  PutEntry(*pSlot, std::move(name), factory);
  return true;
}

template <class THash>
EDITOR_FORCE_INLINE bool
CBasicKeyTable<THash>::TryAppendWithRoom(SSlot &slot, const nstl::basic_string<char> &typeName,
                                         ObjectFactory factory) {
  // The common recording: the name's copy is its only allocation and nothing after it fails, so
  // it keeps no hold on the caller's name for another run.
  if (slot.pHead == nullptr || slot.nTailUsed == slot.nTailCapacity)
    return false;
  // The entry's place is fetched while the name is copied, both its lines where it spans two:
  // it is written at the next call.
  const DelayedTypeEntry *pPlace = slot.pTail->Entries() + slot.nTailUsed;
  EDITOR_PREFETCH(pPlace);
  EDITOR_PREFETCH(reinterpret_cast<const char *>(pPlace + 1) - 1);
  PutEntry(slot, nstl::basic_string<char>(typeName), factory);
  return true;
}

template <class THash>
void CBasicKeyTable<THash>::Append(std::string_view key, const nstl::basic_string<char> &typeName,
                                   ObjectFactory factory) {
  // A key that its slot holds whole is found without a comparison of the rest: the recording
  // under it needs no call but the name's copy, and saves and restores fewer registers. Its
  // length and bytes are the whole key, so the last recording's slot is tested first: the
  // recordings of one file mostly share their key, and skip the hash.
  if (key.size() <= NKeyHash::PREFIX_BYTES) {
    const std::uint64_t nPrefix = NKeyHash::ShortWord(key.data(), key.size());
    SSlot *pSlot = m_pLastSlot;
    if (pSlot->nPrefix != nPrefix || pSlot->nLength != key.size())
      pSlot = m_pSlots + Find(key, MakeProbe(key, nPrefix));
    if (TryAppendWithRoom(*pSlot, typeName, factory)) {
      m_pLastSlot = pSlot;
      return;
    }
  }
  AppendUnderAnyKey(key, typeName, factory);
}

template <class THash>
EDITOR_NOINLINE void CBasicKeyTable<THash>::AppendUnderAnyKey(
    std::string_view key, const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  const SKeyProbe probe = MakeProbe(key);
  SSlot *pSlot = m_pSlots + Find(key, probe);
  if (TryAppendWithRoom(*pSlot, typeName, factory))
    return;
  // A new key, or a last chunk that is full: the allocations besides the name's copy may be
  // refused.
  NOutOfMemory::RunUntilDone(m_memory, [&] {
    if (TryAppendMakingRoom(key, probe, *pSlot, typeName, factory))
      return true;
    // The refused run may have grown the table.
    pSlot = m_pSlots + Find(key, probe);
    return false;
  });
}
