//===- host/Unix/AlignedHeap.h - Over-aligned blocks, C11 ---------------*- C++ -*-===//
#pragma once

#include <cstdlib>

namespace NAlignedHeap {

inline void *Allocate(std::size_t nAlignment, std::size_t nSize) noexcept {
  return std::aligned_alloc(nAlignment, nSize);
}

inline void Release(void *pBlock) noexcept {
  std::free(pBlock);
}

} // namespace NAlignedHeap
