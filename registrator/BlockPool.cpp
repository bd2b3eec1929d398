//===- registrator/BlockPool.cpp - Memory for the store, taken in large blocks ---===//
#include "registrator/BlockPool.h"

#include "registrator/UnloadOrder.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {
// Blocks double from the first size to the largest: a small store takes little memory, a large
// one few blocks.
constexpr std::size_t FIRST_BLOCK_BYTES = 4096;
// The largest stays below the size whose release makes the heap merge every small block released
// before it (CUnloadOrder), by far more than a heap's headers: the store releases its blocks after
// its names.
constexpr std::size_t LARGEST_BLOCK_BYTES = 60 * 1024;
static_assert(LARGEST_BLOCK_BYTES < CUnloadOrder::HEAP_MERGE_BYTES);
// A record larger than this gets a block of its own: at most this much is left unused at the end
// of a shared block.
constexpr std::size_t LARGEST_SHARED_RECORD = LARGEST_BLOCK_BYTES / 16;
} // namespace

void CBlockPool::Clear() noexcept {
  SBlock *pBlock = std::exchange(m_pFirst, nullptr);
  while (pBlock != nullptr)
    ::operator delete(std::exchange(pBlock, pBlock->pNext));
  m_pLast = m_pCurrent = nullptr;
  m_nCurrentBytes = 0;
}

CBlockPool::SBlock *CBlockPool::NewBlock(std::size_t nBytes, CStoreMemory &memory) noexcept {
  SBlock *pBlock = static_cast<SBlock *>(memory.Allocate(sizeof(SBlock) + nBytes));
  if (pBlock == nullptr)
    return nullptr;
  *pBlock = {nullptr, 0};
  (m_pLast != nullptr ? m_pLast->pNext : m_pFirst) = pBlock;
  m_pLast = pBlock;
  return pBlock;
}

void *CBlockPool::Allocate(std::size_t nBytes, CStoreMemory &memory) noexcept {
  if (nBytes > LARGEST_SHARED_RECORD) {
    SBlock *pBlock = NewBlock(nBytes, memory);
    if (pBlock == nullptr)
      return nullptr;
    pBlock->nUsed = nBytes;
    return pBlock->Records();
  }
  if (m_pCurrent == nullptr || m_nCurrentBytes - m_pCurrent->nUsed < nBytes) {
    const std::size_t nPrevious = m_pCurrent != nullptr ? sizeof(SBlock) + m_nCurrentBytes : 0;
    const std::size_t nBlockBytes =
        nPrevious == 0 ? FIRST_BLOCK_BYTES : std::min(2 * nPrevious, LARGEST_BLOCK_BYTES);
    SBlock *pBlock = NewBlock(nBlockBytes - sizeof(SBlock), memory);
    if (pBlock == nullptr)
      return nullptr;
    m_pCurrent = pBlock;
    m_nCurrentBytes = nBlockBytes - sizeof(SBlock);
  }
  void *pRecord = m_pCurrent->Records() + m_pCurrent->nUsed;
  m_pCurrent->nUsed += nBytes;
  return pRecord;
}
