//===- registrator/KeyTable.cpp - The registrator's map from keys to lists -------===//
#include "registrator/KeyTable.h"

#include "registrator/AddressOrder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

using NKeyHash::PREFIX_BYTES;

namespace {
// At most four slots in five are taken: with the short keys in the slots, a probe mostly reads
// one or two adjacent cache lines, and the table stays small.
constexpr std::size_t KEYS_PER_FIVE_SLOTS = 4;

bool Fits(std::size_t nKeys, std::size_t nCapacity) noexcept {
  return 5 * nKeys <= KEYS_PER_FIVE_SLOTS * nCapacity;
}
// Most keys hold up to a dozen types: the first chunk has room for them all, so that the walk
// of a short list reads one chunk.
constexpr std::size_t FIRST_CHUNK_ENTRIES = 12;
// A few keys hold many types. Doubling the chunks keeps the chunks per entry of a long list
// few; the bound keeps the room left at its tail small.
constexpr std::size_t MAX_CHUNK_ENTRIES = 512;

// Below this many entries the names (some 3 MiB of them) lie in the caches, where releasing them
// in the chunks' order, each fetched a few names ahead, is quicker than the sort.
constexpr std::size_t ORDERED_RELEASE_MIN_ENTRIES = 65536;
// The names are put in order only if more than one recording in this many added a key or went to
// a chunk made before the newest: otherwise the chunks' order is near the order the names were
// allocated in, and releasing them in that order is as quick and needs no sort.
constexpr std::size_t RECORDINGS_PER_SCATTERED = 8;
// How many entries ahead of the one destroyed are fetched.
constexpr std::size_t RELEASE_PREFETCH_DISTANCE = 16;
// What a heap keeps in front of a block it hands out: MemoryLib's header and the C library's.
constexpr std::size_t HEAP_HEADER_BYTES = 32;

std::size_t CapacityFor(std::size_t nKeys) {
  std::size_t nCapacity = 8;
  while (!Fits(nKeys, nCapacity))
    nCapacity *= 2;
  return nCapacity;
}
} // namespace

CKeyTable::~CKeyTable() {
  WritePending();
  StoreTailCounts();
  ReleaseAll();
}

void CKeyTable::StoreTailCounts() noexcept {
  for (std::size_t i = 0; i <= m_nMask; ++i)
    if (m_pSlots[i].pHead != nullptr)
      m_pSlots[i].pTail->nUsed = m_pSlots[i].nTailUsed;
}

// The names lie side by side in the pool's memory once the entries are done with.
static_assert(sizeof(nstl::basic_string<char>) <= sizeof(DelayedTypeEntry) &&
              alignof(nstl::basic_string<char>) <= CBlockPool::ALIGNMENT);

// The order of the releases answers to the heap underneath MemoryLib. glibc's puts each small
// block it is given back on a list of its own size, as it comes, and merges them with their free
// neighbours only when a release leaves a free block of 64 KiB or more: then every listed block is
// merged at once, which costs about as much again as the releases themselves. So the names go
// last: the table and the scratch of the sort before them, and after them only the pool's blocks,
// each smaller than that. And the names go in the order of their addresses, or near it, so that
// the heap's work for each touches memory next to the last, and so do the merges that follow.
void CKeyTable::ReleaseAll() noexcept {
  // The kept block first: it is room for the scratch.
  m_memory.Release();
  FreeSlots();
  // Recordings that came mostly one key after the other left the chunks in the order the names
  // were allocated in; so did a store small enough to lie in the caches, where the order does not
  // pay for the sort.
  const bool bSort = m_nEntries >= ORDERED_RELEASE_MIN_ENTRIES &&
                     m_nScattered > m_nEntries / RECORDINGS_PER_SCATTERED;
  if (bSort && PutNamesInAddressOrder())
    ReleasePutNames();
  else
    ReleaseNamesInChunkOrder();
  // What is left of the entries are empty names and factories, which own nothing: their memory
  // goes without a destructor.
  m_pool.Clear();
}

void CKeyTable::ReleaseNamesInChunkOrder() noexcept {
  // Each name's block is fetched a few names before its release, so that the heap finds its
  // bookkeeping, just before the block, in the caches when the names lie apart.
  nstl::basic_string<char> *pending[RELEASE_PREFETCH_DISTANCE];
  std::size_t nTaken = 0;
  ForEachChunk([&](SDelayedTypeChunk &chunk) {
    DelayedTypeEntry *pEntries = chunk.Entries();
    for (std::uint32_t i = 0; i < chunk.nUsed; ++i) {
      EDITOR_PREFETCH(reinterpret_cast<const char *>(
          reinterpret_cast<std::uintptr_t>(pEntries[i].typeName.c_str()) - HEAP_HEADER_BYTES));
      nstl::basic_string<char> *&pPending = pending[nTaken++ % RELEASE_PREFETCH_DISTANCE];
      if (nTaken > RELEASE_PREFETCH_DISTANCE)
        pPending->~basic_string();
      pPending = &pEntries[i].typeName;
    }
  });
  for (std::size_t i = nTaken > RELEASE_PREFETCH_DISTANCE ? nTaken - RELEASE_PREFETCH_DISTANCE : 0;
       i < nTaken; ++i)
    pending[i % RELEASE_PREFETCH_DISTANCE]->~basic_string();
}

bool CKeyTable::PutNamesInAddressOrder() noexcept {
  using CName = nstl::basic_string<char>;
  namespace NOrder = NAddressOrder;
  // The counts, then room for the names twice: each pass of the sort moves them from one half to
  // the other.
  static_assert(alignof(CName) <= alignof(NOrder::SCounts));
  void *pScratch =
      ::operator new (sizeof(NOrder::SCounts) + 2 * m_nEntries * sizeof(CName), std::nothrow_t{});
  if (pScratch == nullptr)
    return false;
  auto *pCounts = new (pScratch) NOrder::SCounts{};
  auto *pNames = reinterpret_cast<CName *>(pCounts + 1);
  CName *pOther = pNames + m_nEntries;
  const auto AddressOf = [](const CName &name) {
    return reinterpret_cast<std::uintptr_t>(name.c_str());
  };
  // The names leave the entries in one pass, read in the order they lie in, and are counted.
  std::size_t nNames = 0;
  ForEachChunk([&](SDelayedTypeChunk &chunk) {
    DelayedTypeEntry *pEntries = chunk.Entries();
    for (std::uint32_t i = 0; i < chunk.nUsed; ++i) {
      NOrder::Count(*pCounts, AddressOf(pEntries[i].typeName));
      new (pNames + nNames++) CName(std::move(pEntries[i].typeName));
    }
  });
  NOrder::PlaceFromCounts(*pCounts);
  for (unsigned nPass = 0; nPass < NOrder::PASSES; ++nPass) {
    NOrder::Scatter(*pCounts, nPass, pNames, nNames, pOther, AddressOf);
    std::swap(pNames, pOther);
  }
  // Then side by side in the pool's memory, which the entries, each larger than a name, fill: the
  // scratch is freed before the names.
  ForEachNamePlace(nNames,
                   [pNames](char *pPlace) mutable { new (pPlace) CName(std::move(*pNames++)); });
  ::operator delete(pScratch);
  return true;
}

void CKeyTable::ReleasePutNames() noexcept {
  using CName = nstl::basic_string<char>;
  ForEachNamePlace(m_nEntries, [](char *pPlace) { reinterpret_cast<CName *>(pPlace)->~CName(); });
}

void CKeyTable::FreeSlots() noexcept {
  if (m_pSlots != s_noKeys)
    ::operator delete(m_pSlots);
}

SDelayedTypeChunk *CKeyTable::NewChunk(std::size_t nCapacity, std::size_t nKeyBytes) noexcept {
  void *pMemory = m_pool.Allocate(SDelayedTypeChunk::Bytes(nCapacity, nKeyBytes), m_memory);
  if (pMemory == nullptr)
    return nullptr;
  auto *pChunk =
      new (pMemory) SDelayedTypeChunk{nullptr, 0, static_cast<std::uint16_t>(nCapacity), false};
  m_pNewest = pChunk;
  return pChunk;
}

bool CKeyTable::ReserveOneMore() noexcept {
  if (m_pSlots != s_noKeys && Fits(m_nKeys + 1, m_nMask + 1))
    return true;
  const std::size_t nCapacity =
      m_pSlots == s_noKeys ? CapacityFor(m_nFirstKeys) : 2 * (m_nMask + 1);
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
        NKeyHash::Hash(slot.nPrefix, nLength, bLong ? slot.pHead->KeyBytes() : nullptr) & nMask;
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

EDITOR_FORCE_INLINE CKeyTable::SSlot *CKeyTable::AddKey(std::string_view key,
                                                        const SProbe &probe) noexcept {
  if (!ReserveOneMore())
    return nullptr;
  const std::size_t nKeyBytes = key.size() > PREFIX_BYTES ? key.size() - PREFIX_BYTES : 0;
  SDelayedTypeChunk *pHead = NewChunk(FIRST_CHUNK_ENTRIES, nKeyBytes);
  // A table that grew holds the same keys as before: it stays, and only the new key is undone.
  if (pHead == nullptr)
    return nullptr;
  if (nKeyBytes != 0)
    pHead->SetKeyBytes(key.data() + PREFIX_BYTES, nKeyBytes);
  SSlot &slot = Lookup(key, probe);
  // The room is the chunk's, not the constant: g++ made a word of the constant and the count's 0
  // and read it from the library's read-only data, whose page nothing else touches before the
  // first recording, so that each fresh load of the library paid a page fault there.
  const std::uint16_t nTag = NKeyHash::Tag(probe.nHash);
  slot = {pHead, pHead, probe.nPrefix, nTag, probe.nLength, 0, pHead->nCapacity};
  ++m_nKeys;
  // A first recording is counted as out of order: a store of keys with a type or two each is
  // unloaded fastest in the names' order, which leaves the heap's free memory in order too.
  ++m_nScattered;
  return &slot;
}

EDITOR_FORCE_INLINE void CKeyTable::PutEntry(SSlot &slot, nstl::basic_string<char> &&name,
                                             ObjectFactory factory) noexcept {
  const std::uint16_t nUsed = slot.nTailUsed;
  WritePending();
  m_pPendingPlace = slot.pTail->Entries() + nUsed;
  m_pending.typeName.swap(name);
  m_pending.factory = factory;
  slot.nTailUsed = nUsed + 1u;
  ++m_nEntries;
  m_nScattered += slot.pTail != m_pNewest;
}

EDITOR_FORCE_INLINE bool CKeyTable::TryAppendMakingRoom(std::string_view key, const SProbe &probe,
                                                        SSlot &slot,
                                                        const nstl::basic_string<char> &typeName,
                                                        ObjectFactory factory) {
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

EDITOR_FORCE_INLINE bool CKeyTable::TryAppendWithRoom(SSlot &slot,
                                                      const nstl::basic_string<char> &typeName,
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

// A recording never relies on unwinding to keep its promise. The editor's memory library may
// fail with an exception for which none of our clean-ups run: an MSVC-built one raises its
// std::bad_alloc as a system exception, and the destructors and handlers of the frames g++
// built are skipped as it passes. So no exception leaves the library while anything of a
// recording is left to undo.
//
// The name's copy, the one allocation that throws in place, comes first, when the lookup is all
// that was done and there is nothing to undo. Under a key whose last chunk has room it is the
// only allocation. Otherwise every later allocation asks the non-throwing operator, and a refusal
// makes TryAppendMakingRoom return false, which destroys the copy on its way out and leaves no
// entry and no key behind. Then, in a frame that holds nothing to clean up, the memory library's
// throwing operator is asked for what was refused: the failure the caller receives is the memory
// library's own, raised where nothing is skipped.
//
// If the throwing operator gives the memory, the recording runs again and its request takes that
// block. Freeing the block and asking the non-throwing operator again could go round for ever
// with a library whose non-throwing operator refuses what its throwing one gives. With the block
// kept, each run finds memory where the last was refused, and a table that grew stays grown, so
// a recording runs at most three times. A block left over when the name's copy throws on a later
// run stays with the store, for a later request or the unload.
void CKeyTable::Append(std::string_view key, const nstl::basic_string<char> &typeName,
                       ObjectFactory factory) {
  // A key that its slot holds whole is found without a comparison of the rest: the recording
  // under it needs no call but the name's copy, and saves and restores fewer registers. Its
  // length and bytes are the whole key, so the last recording's slot is tested first: the
  // recordings of one file mostly share their key, and skip the hash.
  if (key.size() <= PREFIX_BYTES) {
    const std::uint64_t nPrefix = NKeyHash::ShortWord(key.data(), key.size());
    SSlot *pSlot = m_pLastSlot;
    if (pSlot->nPrefix != nPrefix || pSlot->nLength != key.size())
      pSlot = &Lookup(key, MakeProbe(key, nPrefix));
    if (TryAppendWithRoom(*pSlot, typeName, factory)) {
      m_pLastSlot = pSlot;
      return;
    }
  }
  AppendUnderAnyKey(key, typeName, factory);
}

EDITOR_NOINLINE void CKeyTable::AppendUnderAnyKey(std::string_view key,
                                                  const nstl::basic_string<char> &typeName,
                                                  ObjectFactory factory) {
  const SProbe probe = MakeProbe(key);
  SSlot *pSlot = &Lookup(key, probe);
  if (TryAppendWithRoom(*pSlot, typeName, factory))
    return;
  // A new key, or a last chunk that is full.
  while (!TryAppendMakingRoom(key, probe, *pSlot, typeName, factory)) {
    m_memory.Refill();
    // The refused run may have grown the table.
    pSlot = &Lookup(key, probe);
  }
}
