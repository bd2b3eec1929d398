//===- registrator/KeyTable.cpp - The registrator's map from keys to lists -------===//
#include "registrator/KeyTable.h"

#include <cstring>
#include <functional>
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

struct CKeyTable::SNode {
  CDelayedTypeList list;
  std::size_t nKeyLength;

  // The key's bytes follow the node in the same block.
  char *KeyBytes() noexcept { return reinterpret_cast<char *>(this + 1); }
  std::string_view Key() noexcept { return {KeyBytes(), nKeyLength}; }
};

CKeyTable::CKeyTable(std::size_t nKeys)
    : m_pSlots(NewSlots(CapacityFor(nKeys))), m_nMask(CapacityFor(nKeys) - 1) {}

CKeyTable::~CKeyTable() {
  for (std::size_t i = 0; i <= m_nMask; ++i) {
    if (SNode *pNode = m_pSlots[i].pNode) {
      pNode->~SNode();
      ::operator delete(pNode);
    }
  }
  delete[] m_pSlots;
}

CKeyTable::SSlot *CKeyTable::NewSlots(std::size_t nCapacity) {
  return new SSlot[nCapacity]();
}

std::size_t CKeyTable::Hash(std::string_view key) noexcept {
  return std::hash<std::string_view>{}(key);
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

void CKeyTable::Grow() {
  const std::size_t nCapacity = 2 * (m_nMask + 1);
  SSlot *pSlots = NewSlots(nCapacity);
  for (std::size_t i = 0; i <= m_nMask; ++i) {
    const SSlot &slot = m_pSlots[i];
    if (slot.pNode == nullptr)
      continue;
    std::size_t n = slot.nHash & (nCapacity - 1);
    while (pSlots[n].pNode != nullptr)
      n = (n + 1) & (nCapacity - 1);
    pSlots[n] = slot;
  }
  delete[] std::exchange(m_pSlots, pSlots);
  m_nMask = nCapacity - 1;
}

void CKeyTable::Insert(std::string_view key, std::size_t nHash, CDelayedTypeList &&list) {
  if (SLOTS_PER_KEY * (m_nKeys + 1) > m_nMask + 1)
    Grow();
  void *pBlock = ::operator new(sizeof(SNode) + key.size());
  SNode *pNode = new (pBlock) SNode{std::move(list), key.size()};
  std::memcpy(pNode->KeyBytes(), key.data(), key.size());
  std::size_t i = nHash & m_nMask;
  while (m_pSlots[i].pNode != nullptr)
    i = (i + 1) & m_nMask;
  m_pSlots[i] = {nHash, pNode};
  ++m_nKeys;
}
