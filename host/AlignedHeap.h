//===- host/AlignedHeap.h - Over-aligned blocks from the C runtime ------*- C++ -*-===//
//
// The C runtimes differ: C11's aligned_alloc pairs with free, Windows' _aligned_malloc with
// _aligned_free. Each platform defines these in a file of its own, included below.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <cstddef>

namespace NAlignedHeap {

/// A block of `nSize` bytes (a multiple of `nAlignment`, a power of two) aligned to
/// `nAlignment`, or null when the system has none.
inline void *Allocate(std::size_t nAlignment, std::size_t nSize) noexcept;

/// Releases a block from Allocate.
inline void Release(void *pBlock) noexcept;

} // namespace NAlignedHeap

#if defined(_WIN32)
#include "host/Windows/AlignedHeap.h"
#else
#include "host/Unix/AlignedHeap.h"
#endif
