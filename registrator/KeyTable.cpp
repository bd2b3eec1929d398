//===- registrator/KeyTable.cpp - The registrator's map from keys to lists -------===//
#include "registrator/KeyTable.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {
// At most half the slots are taken: linear probing stays short.
constexpr std::size_t SLOTS_PER_KEY = 2;

std::size_t CapacityFor(std::size_t nKeys) {
  std::size_t nCapacity = 8;
  while (nCapacity < SLOTS_PER_KEY * nKeys)
    nCapacity *= 2;
  return nCapacity;
}
} // namespace

CKeyTable::CKeyTable(std::size_t nKeys) : m_nMask(CapacityFor(nKeys) - 1) {
  m_pSlots = NewSlots(m_nMask + 1);
}

CKeyTable::~CKeyTable() {
  for (std::size_t i = 0; i <= m_nMask; ++i) {
    if (SNode *pNode = m_pSlots[i].pNode)
      DeleteNode(pNode);
  }
  delete[] m_pSlots;
}

CKeyTable::SSlot *CKeyTable::NewSlots(std::size_t nCapacity) {
  return new SSlot[nCapacity]();
}

CKeyTable::SSlot &CKeyTable::FreeSlot(SSlot *pSlots, std::size_t nMask,
                                      std::size_t nHash) noexcept {
  std::size_t i = nHash & nMask;
  while (pSlots[i].pNode != nullptr)
    i = (i + 1) & nMask;
  return pSlots[i];
}

namespace {
// The finaliser of MurmurHash3: every bit of the input moves every bit of the result.
constexpr std::uint64_t Mix(std::uint64_t n) noexcept {
  n ^= n >> 33;
  n *= 0xff51afd7ed558ccdULL;
  n ^= n >> 33;
  n *= 0xc4ceb9fe1a85ec53ULL;
  return n ^ (n >> 33);
}
} // namespace

// Keys are short and come from code linked against the library, not from outside input: eight
// bytes at a time, mixed, is quick and spreads them well, and needs no call into the runtime.
std::size_t CKeyTable::Hash(std::string_view key) noexcept {
  const char *p = key.data();
  std::size_t n = key.size();
  std::uint64_t nHash = 0x9e3779b97f4a7c15ULL ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t nWord;
    std::memcpy(&nWord, p, 8);
    nHash = Mix(nHash ^ nWord);
  }
  // The last bytes without a copy of variable length: two overlapping four-byte reads, or the
  // first, middle and last byte.
  std::uint64_t nTail = 0;
  if (n >= 4) {
    std::uint32_t nFirst, nLast;
    std::memcpy(&nFirst, p, 4);
    std::memcpy(&nLast, p + n - 4, 4);
    nTail = static_cast<std::uint64_t>(nFirst) << 32 | nLast;
  } else if (n > 0) {
    const auto Byte = [p](std::size_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
    };
    nTail = Byte(0) << 16 | Byte(n / 2) << 8 | Byte(n - 1);
  }
  return Mix(nHash ^ nTail ^ (static_cast<std::uint64_t>(n) << 59));
}

CDelayedTypeList *CKeyTable::Find(std::string_view key, std::size_t nHash) const noexcept {
  for (std::size_t i = nHash & m_nMask;; i = (i + 1) & m_nMask) {
    const SSlot &slot = m_pSlots[i];
    if (slot.pNode == nullptr)
      return nullptr;
    if (slot.nHash == nHash && slot.pNode->Key() == key)
      return &slot.pNode->list;
  }
}

CKeyTable::SNode *CKeyTable::NewNode(std::string_view key) {
  void *pBlock = ::operator new(sizeof(SNode) + key.size());
  SNode *pNode = new (pBlock) SNode{{}, key.size()};
  std::memcpy(pNode->KeyBytes(), key.data(), key.size());
  return pNode;
}

void CKeyTable::DeleteNode(SNode *pNode) noexcept {
  pNode->~SNode();
  ::operator delete(pNode);
}

void CKeyTable::ReserveOneMore() {
  if (SLOTS_PER_KEY * (m_nKeys + 1) <= m_nMask + 1)
    return;
  const std::size_t nCapacity = 2 * (m_nMask + 1);
  SSlot *pSlots = NewSlots(nCapacity);
  for (std::size_t i = 0; i <= m_nMask; ++i)
    if (m_pSlots[i].pNode != nullptr)
      FreeSlot(pSlots, nCapacity - 1, m_pSlots[i].nHash) = m_pSlots[i];
  delete[] std::exchange(m_pSlots, pSlots);
  m_nMask = nCapacity - 1;
}

void CKeyTable::Place(SNode *pNode, std::size_t nHash) noexcept {
  FreeSlot(m_pSlots, m_nMask, nHash) = {nHash, pNode};
  ++m_nKeys;
}
