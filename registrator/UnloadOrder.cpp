//===- registrator/UnloadOrder.cpp - The order the store goes back to the heap in -===//
#include "registrator/UnloadOrder.h"

#include "host/Compiler.h"
#include "registrator/AddressOrder.h"

#include <cstdint>
#include <new>
#include <utility>

namespace {
using CName = nstl::basic_string<char>;

// Below this many entries the names (some 3 MiB of them) lie in the caches, where releasing them
// in the chunks' order, each fetched a few names ahead, is quicker than the sort.
constexpr std::size_t ORDERED_RELEASE_MIN_ENTRIES = 65536;
// The names are put in order only if more than one recording in this many added a key or went to
// a chunk made before the newest: otherwise the chunks' order is near the order the names were
// allocated in, and releasing them in that order is as quick and needs no sort.
constexpr std::size_t RECORDINGS_PER_SCATTERED = 8;
// How many entries ahead of the one destroyed are fetched.
constexpr std::size_t RELEASE_PREFETCH_DISTANCE = 16;

// The names lie side by side in the pool's memory once the entries are done with.
static_assert(sizeof(CName) <= sizeof(DelayedTypeEntry) && alignof(CName) <= CBlockPool::ALIGNMENT);

/// Calls `visit(chunk)` for every chunk of `pool`, which holds chunks only, in the order they
/// were made.
template <class TVisit> void ForEachChunk(CBlockPool &pool, TVisit &&visit) {
  pool.ForEachBlock([&visit](char *pBegin, char *pEnd) {
    for (char *p = pBegin; p != pEnd;) {
      auto *pChunk = reinterpret_cast<SDelayedTypeChunk *>(p);
      p += pChunk->Bytes();
      visit(*pChunk);
    }
  });
}

/// Calls `visit(pPlace)` for the first `nNames` places of a name side by side in `pool`'s
/// memory, in order.
template <class TVisit>
void ForEachNamePlace(CBlockPool &pool, std::size_t nNames, TVisit &&visit) {
  pool.ForEachBlock([&](char *pBegin, char *pEnd) {
    for (char *p = pBegin; nNames != 0 && pEnd - p >= std::ptrdiff_t{sizeof(CName)};
         p += sizeof(CName), --nNames)
      visit(p);
  });
}

/// Destroys every name in `pool`'s chunks in place, in the chunks' order. Out of line: inlined
/// beside the sort, its loop kept two more values in memory across each release.
EDITOR_NOINLINE void ReleaseInChunkOrder(CBlockPool &pool) noexcept {
  // Each name's block is fetched a few names before its release, so that the heap finds its
  // bookkeeping in the caches when the names lie apart: without it, the unload of 10^6 entries
  // over 10^5 keys recorded a key after the other took 1.44 times as long. The line fetched is
  // the name's own, which holds or borders the headers in front of it, MemoryLib's and the C
  // library's, so the store assumes nothing of their layout. Fetching the line of the first
  // header instead, 32 bytes before the name on Linux, measured no faster: 0.97 to 1.02 of this
  // in paired runs of the unloads that take this order.
  CName *pending[RELEASE_PREFETCH_DISTANCE];
  std::size_t nTaken = 0;
  ForEachChunk(pool, [&](SDelayedTypeChunk &chunk) {
    DelayedTypeEntry *pEntries = chunk.Entries();
    for (std::uint32_t i = 0; i < chunk.nUsed; ++i) {
      EDITOR_PREFETCH(pEntries[i].typeName.c_str());
      CName *&pPending = pending[nTaken++ % RELEASE_PREFETCH_DISTANCE];
      if (nTaken > RELEASE_PREFETCH_DISTANCE)
        pPending->~CName();
      pPending = &pEntries[i].typeName;
    }
  });
  for (std::size_t i = nTaken > RELEASE_PREFETCH_DISTANCE ? nTaken - RELEASE_PREFETCH_DISTANCE : 0;
       i < nTaken; ++i)
    pending[i % RELEASE_PREFETCH_DISTANCE]->~CName();
}

/// Moves the `nNames` names of `pool`'s chunks, in the order of the cache lines their bytes lie
/// on, side by side to the start of `pool`'s memory, through a scratch that it frees; false,
/// with nothing moved, if there was no memory for the scratch.
bool PutInAddressOrder(CBlockPool &pool, std::size_t nNames) noexcept {
  namespace NOrder = NAddressOrder;
  // The counts, then room for the names twice: each pass of the sort moves them from one half to
  // the other.
  static_assert(alignof(CName) <= alignof(NOrder::SCounts));
  void *pScratch =
      ::operator new (sizeof(NOrder::SCounts) + 2 * nNames * sizeof(CName), std::nothrow_t{});
  if (pScratch == nullptr)
    return false;
  auto *pCounts = new (pScratch) NOrder::SCounts{};
  auto *pNames = reinterpret_cast<CName *>(pCounts + 1);
  CName *pOther = pNames + nNames;
  const auto AddressOf = [](const CName &name) {
    return reinterpret_cast<std::uintptr_t>(name.c_str());
  };
  // The names leave the entries in one pass, read in the order they lie in, and are counted.
  std::size_t nTaken = 0;
  ForEachChunk(pool, [&](SDelayedTypeChunk &chunk) {
    DelayedTypeEntry *pEntries = chunk.Entries();
    for (std::uint32_t i = 0; i < chunk.nUsed; ++i) {
      NOrder::Count(*pCounts, AddressOf(pEntries[i].typeName));
      new (pNames + nTaken++) CName(std::move(pEntries[i].typeName));
    }
  });
  NOrder::PlaceFromCounts(*pCounts);
  for (unsigned nPass = 0; nPass < NOrder::PASSES; ++nPass) {
    NOrder::Scatter(*pCounts, nPass, pNames, nTaken, pOther, AddressOf);
    std::swap(pNames, pOther);
  }
  // Then side by side in the pool's memory, which the entries, each larger than a name, fill: the
  // scratch is freed before the names.
  ForEachNamePlace(pool, nTaken,
                   [pNames](char *pPlace) mutable { new (pPlace) CName(std::move(*pNames++)); });
  ::operator delete(pScratch);
  return true;
}

/// Destroys the `nNames` names that PutInAddressOrder put, in their order.
void ReleasePut(CBlockPool &pool, std::size_t nNames) noexcept {
  ForEachNamePlace(pool, nNames, [](char *pPlace) { reinterpret_cast<CName *>(pPlace)->~CName(); });
}
} // namespace

void CUnloadOrder::ReleaseNamesThenPool(CBlockPool &pool) noexcept {
  // Recordings that came mostly one key after the other left the chunks in the order the names
  // were allocated in; so did a store small enough to lie in the caches, where the order does not
  // pay for the sort.
  const bool bSort = m_nEntries >= ORDERED_RELEASE_MIN_ENTRIES &&
                     m_nScattered > m_nEntries / RECORDINGS_PER_SCATTERED;
  if (bSort && PutInAddressOrder(pool, m_nEntries))
    ReleasePut(pool, m_nEntries);
  else
    ReleaseInChunkOrder(pool);
  // What is left of the entries are empty names and factories, which own nothing: their memory
  // goes without a destructor.
  pool.Clear();
}
