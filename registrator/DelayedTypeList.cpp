//===- registrator/DelayedTypeList.cpp - Append-only list of recorded types ------===//
#include "registrator/DelayedTypeList.h"

#include <new>

namespace {
// A few keys hold many types. Doubling the chunks keeps the allocations per entry of a long
// list rare; the bound keeps the waste at its tail small.
constexpr std::size_t MAX_CHUNK_ENTRIES = 256;
} // namespace

std::size_t CDelayedTypeList::ChunkBytes(std::size_t nCapacity) noexcept {
  return sizeof(SChunk) + nCapacity * sizeof(DelayedTypeEntry);
}

CDelayedTypeList::~CDelayedTypeList() {
  SChunk *pChunk = &m_first.header;
  while (pChunk != nullptr) {
    SChunk *pNext = pChunk->pNext;
    DelayedTypeEntry *pEntries = pChunk->Entries();
    for (std::size_t i = 0; i < pChunk->nUsed; ++i)
      pEntries[i].~DelayedTypeEntry();
    if (pChunk != &m_first.header) {
      const std::size_t nBytes = ChunkBytes(pChunk->nCapacity);
      pChunk->~SChunk();
      ::operator delete(pChunk, nBytes);
    }
    pChunk = pNext;
  }
}

CDelayedTypeList::SChunk *CDelayedTypeList::NewChunk(std::size_t nCapacity) {
  void *pBlock = ::operator new(ChunkBytes(nCapacity));
  SChunk *pChunk = new (pBlock) SChunk;
  pChunk->nCapacity = nCapacity;
  return pChunk;
}

void CDelayedTypeList::Append(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  if (m_pTail->nUsed == m_pTail->nCapacity) {
    const std::size_t nDoubled = 2 * m_pTail->nCapacity;
    SChunk *pChunk = NewChunk(nDoubled < MAX_CHUNK_ENTRIES ? nDoubled : MAX_CHUNK_ENTRIES);
    m_pTail->pNext = pChunk;
    m_pTail = pChunk;
  }
  // The entry is made in place; the count grows only once it is complete, so a copy that
  // throws leaves at most an empty chunk behind, which the next entry fills.
  new (m_pTail->Entries() + m_pTail->nUsed) DelayedTypeEntry{typeName, factory};
  ++m_pTail->nUsed;
}
