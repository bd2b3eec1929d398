//===- tools/probe/Windows/HeapUse.h - What the process's heaps hold --------*- C++ -*-===//
#pragma once

#include <cstddef>

namespace NProbe {

/// The bytes in use in every heap of the calling process, entry by entry (HeapWalk): Wine's
/// process counters leave them out.
std::size_t HeapBytesInUse();

} // namespace NProbe
