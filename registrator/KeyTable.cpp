//===- registrator/KeyTable.cpp - The registrator's map from keys to lists -------===//
#include "registrator/KeyTable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {
// At most four slots in five are taken: with the short keys in the slots, a probe mostly reads
// one or two adjacent cache lines, and the table stays small.
constexpr std::size_t KEYS_PER_FIVE_SLOTS = 4;

bool Fits(std::size_t nKeys, std::size_t nCapacity) noexcept {
  return 5 * nKeys <= KEYS_PER_FIVE_SLOTS * nCapacity;
}
// Bytes of a key that its slot holds.
constexpr std::size_t PREFIX_BYTES = sizeof(std::uint64_t);
// Most keys hold a few types: the first chunk has room for this many.
constexpr std::size_t FIRST_CHUNK_ENTRIES = 4;
// A few keys hold many types. Doubling the chunks keeps the chunks per entry of a long list
// few; the bound keeps the room left at its tail small.
constexpr std::size_t MAX_CHUNK_ENTRIES = 256;

std::size_t CapacityFor(std::size_t nKeys) {
  std::size_t nCapacity = 8;
  while (!Fits(nKeys, nCapacity))
    nCapacity *= 2;
  return nCapacity;
}

// The finaliser of MurmurHash3: every bit of the input moves every bit of the result.
constexpr std::uint64_t Mix(std::uint64_t n) noexcept {
  n ^= n >> 33;
  n *= 0xff51afd7ed558ccdULL;
  n ^= n >> 33;
  n *= 0xc4ceb9fe1a85ec53ULL;
  return n ^ (n >> 33);
}

std::uint64_t Load(const char *p, std::size_t nBytes) noexcept {
  std::uint64_t nWord = 0;
  std::memcpy(&nWord, p, nBytes);
  return nWord;
}

// Up to eight bytes as the zero-padded word a copy of them would make, without a copy of
// variable length: two overlapping reads of four bytes, or the first, middle and last byte, each
// put in its place.
std::uint64_t ShortWord(const char *p, std::size_t n) noexcept {
  if (n >= PREFIX_BYTES)
    return Load(p, 8);
  if (n >= 4)
    return Load(p, 4) | Load(p + n - 4, 4) << 8 * (n - 4);
  if (n == 0)
    return 0;
  return Load(p, 1) | Load(p + n / 2, 1) << 8 * (n / 2) | Load(p + n - 1, 1) << 8 * (n - 1);
}
} // namespace

// Keys are short and come from code linked against the library, not from outside input: eight
// bytes at a time, mixed, is quick and spreads them well, and needs no call into the runtime.
CKeyTable::SProbe CKeyTable::MakeProbe(std::string_view key) noexcept {
  const char *p = key.data();
  const std::size_t nLength = key.size();
  const std::uint64_t nPrefix = ShortWord(p, nLength);
  std::uint64_t nHash = Mix(0x9e3779b97f4a7c15ULL ^ nLength ^ nPrefix);
  if (nLength > PREFIX_BYTES) {
    std::size_t n = nLength - PREFIX_BYTES;
    for (p += PREFIX_BYTES; n > PREFIX_BYTES; p += 8, n -= 8)
      nHash = Mix(nHash ^ Load(p, 8));
    nHash = Mix(nHash ^ ShortWord(p, n));
  }
  return {static_cast<std::uint32_t>(nHash),
          nLength < UINT32_MAX ? static_cast<std::uint32_t>(nLength) : UINT32_MAX, nPrefix};
}

CKeyTable::~CKeyTable() {
  // In the order the chunks were made, which is near the order their names were allocated in.
  m_pool.ForEachBlock([](char *pBegin, char *pEnd) {
    for (char *p = pBegin; p != pEnd;) {
      auto *pChunk = reinterpret_cast<SDelayedTypeChunk *>(p);
      p += pChunk->Bytes();
      pChunk->DestroyEntries();
    }
  });
  FreeSlots();
}

void CKeyTable::FreeSlots() noexcept {
  if (m_pSlots != s_noKeys)
    ::operator delete(m_pSlots, (m_nMask + 1) * sizeof(SSlot));
}

CKeyTable::SSlot &CKeyTable::Lookup(std::string_view key, const SProbe &probe) const noexcept {
  // Positions take the hash's low half: more than 2^32 slots would only crowd.
  for (std::size_t i = probe.nHash & m_nMask;; i = (i + 1) & m_nMask) {
    SSlot &slot = m_pSlots[i];
    if (slot.pHead == nullptr)
      return slot;
    if (slot.nHash == probe.nHash && slot.nLength == probe.nLength &&
        slot.nPrefix == probe.nPrefix &&
        (key.size() <= PREFIX_BYTES ||
         (slot.pHead->KeyByteCount() == key.size() - PREFIX_BYTES &&
          std::memcmp(slot.pHead->KeyBytes(), key.data() + PREFIX_BYTES,
                      key.size() - PREFIX_BYTES) == 0)))
      return slot;
  }
}

const SDelayedTypeChunk *CKeyTable::Find(std::string_view key) const noexcept {
  return Lookup(key, MakeProbe(key)).pHead;
}

SDelayedTypeChunk *CKeyTable::NewChunk(std::size_t nCapacity, std::size_t nKeyBytes) {
  void *pMemory = m_pool.Allocate(SDelayedTypeChunk::Bytes(nCapacity, nKeyBytes));
  return new (pMemory) SDelayedTypeChunk{nullptr, 0, static_cast<std::uint16_t>(nCapacity), false};
}

void CKeyTable::ReserveOneMore() {
  if (m_pSlots != s_noKeys && Fits(m_nKeys + 1, m_nMask + 1))
    return;
  const std::size_t nCapacity =
      m_pSlots == s_noKeys ? CapacityFor(m_nFirstKeys) : 2 * (m_nMask + 1);
  SSlot *pSlots = static_cast<SSlot *>(::operator new(nCapacity * sizeof(SSlot)));
  std::fill_n(pSlots, nCapacity, SSlot{});
  const std::size_t nMask = nCapacity - 1;
  for (std::size_t i = 0; i <= m_nMask; ++i) {
    const SSlot &slot = m_pSlots[i];
    if (slot.pHead == nullptr)
      continue;
    std::size_t j = slot.nHash & nMask;
    while (pSlots[j].pHead != nullptr)
      j = (j + 1) & nMask;
    pSlots[j] = slot;
  }
  FreeSlots();
  m_pSlots = pSlots;
  m_nMask = nMask;
}

CKeyTable::SSlot &CKeyTable::AddKey(std::string_view key, const SProbe &probe) {
  ReserveOneMore();
  const std::size_t nKeyBytes = key.size() > PREFIX_BYTES ? key.size() - PREFIX_BYTES : 0;
  SDelayedTypeChunk *pHead = NewChunk(FIRST_CHUNK_ENTRIES, nKeyBytes);
  if (nKeyBytes != 0)
    pHead->SetKeyBytes(key.data() + PREFIX_BYTES, nKeyBytes);
  SSlot &slot = Lookup(key, probe);
  slot = {pHead, pHead, probe.nHash, probe.nLength, probe.nPrefix};
  ++m_nKeys;
  return slot;
}

void CKeyTable::Append(std::string_view key, const nstl::basic_string<char> &typeName,
                       ObjectFactory factory) {
  // The name first: whatever fails after it leaves no entry and no key behind.
  nstl::basic_string<char> name(typeName);
  const SProbe probe = MakeProbe(key);
  SSlot *pSlot = &Lookup(key, probe);
  if (pSlot->pHead == nullptr)
    pSlot = &AddKey(key, probe);
  SDelayedTypeChunk *pTail = pSlot->pTail;
  if (pTail->nUsed == pTail->nCapacity) {
    const std::size_t nDoubled = 2 * std::size_t{pTail->nCapacity};
    SDelayedTypeChunk *pChunk =
        NewChunk(nDoubled < MAX_CHUNK_ENTRIES ? nDoubled : MAX_CHUNK_ENTRIES, 0);
    pTail->pNext = pChunk;
    pSlot->pTail = pTail = pChunk;
  }
  new (pTail->Entries() + pTail->nUsed) DelayedTypeEntry{std::move(name), factory};
  ++pTail->nUsed;
}
