//===- host/Windows/AlignedHeap.h - Over-aligned blocks, Windows C runtime -*- C++ -*-===//
#pragma once

#include <malloc.h>

namespace NAlignedHeap {

inline void *Allocate(std::size_t nAlignment, std::size_t nSize) noexcept {
  return ::_aligned_malloc(nSize, nAlignment);
}

inline void Release(void *pBlock) noexcept {
  ::_aligned_free(pBlock);
}

} // namespace NAlignedHeap
