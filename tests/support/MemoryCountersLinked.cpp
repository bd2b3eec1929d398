//===- tests/support/MemoryCountersLinked.cpp - Counters of a linked MemoryLib ---===//
#include "host/MemoryLib.h"
#include "tests/support/MemoryCounters.h"

namespace NTestSupport {

SMemorySnapshot ReadMemoryCounters() {
  return {NMemoryLib::GetLiveBlockCount(), NMemoryLib::GetLiveByteCount(),
          NMemoryLib::GetAllocationCount()};
}

bool HostLinksMemoryLib() {
  return true;
}

} // namespace NTestSupport
