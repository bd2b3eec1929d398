//===- registrator/OutOfMemory.h - A refused allocation, without unwinding -*- C++ -*-===//
//
// The store's out-of-memory protocol. A recording never relies on unwinding to keep its
// promise that a failed recording leaves the store as it was. The editor's memory library may
// fail with an exception for which none of our clean-ups run: an MSVC-built one raises its
// std::bad_alloc as a system exception, and the destructors and handlers of the frames g++ built
// are skipped as it passes. So no exception leaves the library while anything of a recording is
// left to undo.
//
// A recording's one allocation that throws in place, the name's copy, comes first, when there is
// nothing to undo; under a key whose last chunk has room it is the only allocation. Every later
// allocation asks CStoreMemory, which refuses instead of throwing, and a refusal makes the
// recording undo what it did, the copy included, and report it. Then, in a frame that holds
// nothing to clean up, RunUntilDone asks the memory library's throwing operator for what was
// refused: the failure the caller receives is the memory library's own, raised where nothing is
// skipped.
//
// If the throwing operator gives the memory, the recording runs again and its request takes that
// block. Freeing the block and asking the non-throwing operator again could go round for ever
// with a library whose non-throwing operator refuses what its throwing one gives. With the block
// kept, each run finds memory where the last was refused, and what a refused run kept (a table
// that grew) stays, so a recording runs at most three times. A block left over when the name's
// copy throws on a later run stays with the store, for a later request or the unload.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <new>
#include <utility>

/// Where the store's allocations come from once a recording has made its name's copy: the
/// memory library's non-throwing operator, and a block of its throwing operator's kept for a
/// request that the non-throwing one refused. Blocks from either source are released with
/// ::operator delete.
class CStoreMemory {
public:
  /// Holds no block.
  constexpr CStoreMemory() noexcept = default;
  CStoreMemory(const CStoreMemory &) = delete;
  CStoreMemory &operator=(const CStoreMemory &) = delete;

  /// `nBytes` bytes: the kept block if it has as many, else from the non-throwing operator.
  /// Null if neither has them; Refill then asks for `nBytes`.
  void *Allocate(std::size_t nBytes) noexcept {
    if (m_pSpare != nullptr && m_nSpareBytes >= nBytes) {
      m_nSpareBytes = 0;
      return std::exchange(m_pSpare, nullptr);
    }
    // std::nothrow_t{} rather than std::nothrow: the object would be one more import from the
    // C++ runtime.
    void *pBlock = ::operator new (nBytes, std::nothrow_t{});
    if (pBlock == nullptr)
      m_nRefused = nBytes;
    return pBlock;
  }

  /// Asks the memory library's throwing operator for the bytes of the last refused request and
  /// keeps the block, in place of any kept before (too small for that request). Lets the
  /// operator's failure through, so call it only from a frame where nothing waits to be
  /// cleaned up.
  void Refill() {
    // The old block goes first: it is memory the operator may need.
    Release();
    m_pSpare = ::operator new(m_nRefused);
    m_nSpareBytes = m_nRefused;
  }

  /// Frees the kept block, if any.
  void Release() noexcept {
    ::operator delete(std::exchange(m_pSpare, nullptr));
    m_nSpareBytes = 0;
  }

private:
  void *m_pSpare = nullptr;
  std::size_t m_nSpareBytes = 0;
  std::size_t m_nRefused = 0; // The bytes of the last request that found no memory.
};

namespace NOutOfMemory {

/// Runs `tryOnce()` until it returns true, with `memory` refilled between runs, and lets the
/// memory library's failure through if the refill finds no memory. `tryOnce` keeps the
/// protocol: its allocations come from `memory` but for one that may throw before it has done
/// anything, and when `memory` refuses one it undoes what it did and returns false. It and the
/// caller's frames hold nothing that needs cleaning up when it has returned false.
template <class TTry> void RunUntilDone(CStoreMemory &memory, TTry &&tryOnce) {
  while (!tryOnce())
    memory.Refill();
}

} // namespace NOutOfMemory
