//===- registrator/DelayedTypeList.cpp - Append-only list of recorded types ------===//
#include "registrator/DelayedTypeList.h"

#include <new>
#include <utility>

namespace {
// Most keys hold a few types; a few hold many. Doubling from a small first chunk keeps the
// waste of a short list small and the allocations per entry of a long one rare.
constexpr std::size_t FIRST_CHUNK_ENTRIES = 4;
constexpr std::size_t MAX_CHUNK_ENTRIES = 256;
} // namespace

std::size_t CDelayedTypeList::ChunkBytes(std::size_t nCapacity) noexcept {
  return sizeof(SChunk) + nCapacity * sizeof(DelayedTypeEntry);
}

CDelayedTypeList::CDelayedTypeList(CDelayedTypeList &&other) noexcept
    : m_pHead(std::exchange(other.m_pHead, nullptr)),
      m_pTail(std::exchange(other.m_pTail, nullptr)) {}

CDelayedTypeList::~CDelayedTypeList() {
  SChunk *pChunk = m_pHead;
  while (pChunk != nullptr) {
    SChunk *pNext = pChunk->pNext;
    DelayedTypeEntry *pEntries = pChunk->Entries();
    for (std::size_t i = 0; i < pChunk->nUsed; ++i)
      pEntries[i].~DelayedTypeEntry();
    const std::size_t nBytes = ChunkBytes(pChunk->nCapacity);
    pChunk->~SChunk();
    ::operator delete(pChunk, nBytes);
    pChunk = pNext;
  }
}

CDelayedTypeList::SChunk *CDelayedTypeList::NewChunk(std::size_t nCapacity) {
  void *pBlock = ::operator new(ChunkBytes(nCapacity));
  SChunk *pChunk = new (pBlock) SChunk;
  pChunk->nCapacity = nCapacity;
  return pChunk;
}

void CDelayedTypeList::Append(DelayedTypeEntry &&entry) {
  if (m_pTail == nullptr) {
    m_pHead = m_pTail = NewChunk(FIRST_CHUNK_ENTRIES);
  } else if (m_pTail->nUsed == m_pTail->nCapacity) {
    const std::size_t nDoubled = 2 * m_pTail->nCapacity;
    SChunk *pChunk = NewChunk(nDoubled < MAX_CHUNK_ENTRIES ? nDoubled : MAX_CHUNK_ENTRIES);
    m_pTail->pNext = pChunk;
    m_pTail = pChunk;
  }
  // Moving a string cannot throw, so the count only grows over a complete entry.
  new (m_pTail->Entries() + m_pTail->nUsed) DelayedTypeEntry(std::move(entry));
  ++m_pTail->nUsed;
}
