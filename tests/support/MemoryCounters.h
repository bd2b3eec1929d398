//===- tests/support/MemoryCounters.h - MemoryLib's counters, as a host reads them -*- C++ -*-===//
#pragma once

#include <cstddef>

namespace NTestSupport {

/// MemoryLib's counters at one moment.
struct SMemorySnapshot {
  std::size_t nLiveBlocks;
  std::size_t nLiveBytes;
  std::size_t nAllocations;
};

/// Reads MemoryLib's counters. A host that links MemoryLib calls them directly; one that does
/// not finds them in the MemoryLib that the module library brought in.
SMemorySnapshot ReadMemoryCounters();

/// True where the host links MemoryLib, as the editor does: its operators are then the ones the
/// process's other libraries bind, and a provider's objects come from MemoryLib. A host that
/// links only the C++ runtime gives a provider the runtime's.
bool HostLinksMemoryLib();

/// True in a build instrumented by the sanitizers.
bool IsSanitizedBuild();

/// False where a sanitizer or valgrind replaces every allocation operator: MemoryLib then
/// counts nothing, and accounting checks do not apply.
bool AccountingApplies();

/// Keeps the compiler from treating `pBlock` as unused, so that it cannot elide the allocation
/// that made it.
inline void KeepAllocated(const void *pBlock) {
  __asm__ volatile("" : : "r"(pBlock) : "memory");
}

} // namespace NTestSupport
