//===- tests/platform/ProcessFootprint.h - What the process holds, by its own accounting -*- C++
//-*-===//
#pragma once

#include <cstddef>

namespace NPlatformTest {

/// What the process holds at one moment, as the system and the C runtime account for it.
struct SProcessFootprint {
  std::size_t nHeapBytes;    ///< Bytes in use in the process's heaps.
  std::size_t nPrivateBytes; ///< Committed (Windows) or resident (Linux) private memory.
  std::size_t nRegions;      ///< Regions of the address space in use.
  std::size_t nHandles;      ///< Open handles (Windows) or file descriptors (Linux).
  std::size_t nModules;      ///< Loaded modules: the program and its libraries.
};

/// Reads the footprint of the calling process.
SProcessFootprint ReadProcessFootprint();

/// Null where every figure is the process's own; otherwise why the memory figures (heap bytes,
/// private bytes, regions) are not: a sanitizer's allocator maps and keeps memory as it sees
/// fit, so checks on them do not apply.
const char *WhyMemoryFiguresDoNotApply();

} // namespace NPlatformTest
