//===- tests/support/AllocationFaults.cpp - Making allocations of MemoryLib fail ===//
//
// Linked into a build of MemoryLib with --wrap=malloc --wrap=aligned_alloc: MemoryLib's own calls
// of the system allocator come here first, and no one else's. MemoryLib makes one such call for
// each block it hands out, so these count its allocations.
//
//===----------------------------------------------------------------------------===//
#include "tests/support/AllocationFaults.h"

#include <cstdint>
#include <utility>

extern "C" void *__real_malloc(std::size_t nSize);
extern "C" void *__real_aligned_alloc(std::size_t nAlignment, std::size_t nSize);

namespace {

constexpr std::size_t NEVER = SIZE_MAX;

// Tests ask for failures and make the allocations on one thread. The allocations are counted
// from the request on, the first being 0.
bool g_bArmed = false;
std::size_t g_nSeen = 0;
std::size_t g_nFailsAlone = NEVER; // The one allocation that fails alone.
std::size_t g_nFailsFrom = NEVER;  // The first of those that all fail.
bool g_bFailed = false;

bool FailsNow() noexcept {
  if (!g_bArmed)
    return false;
  const std::size_t nAllocation = g_nSeen++;
  if (nAllocation != g_nFailsAlone && nAllocation < g_nFailsFrom)
    return false;
  g_bFailed = true;
  return true;
}

void Arm(std::size_t nFailsAlone, std::size_t nFailsFrom) noexcept {
  g_bArmed = true;
  g_nSeen = 0;
  g_nFailsAlone = nFailsAlone;
  g_nFailsFrom = nFailsFrom;
  g_bFailed = false;
}

} // namespace

extern "C" void *__wrap_malloc(std::size_t nSize) {
  return FailsNow() ? nullptr : __real_malloc(nSize);
}

extern "C" void *__wrap_aligned_alloc(std::size_t nAlignment, std::size_t nSize) {
  return FailsNow() ? nullptr : __real_aligned_alloc(nAlignment, nSize);
}

namespace NAllocationFaults {

void FailAfter(std::size_t nAllocations) noexcept {
  Arm(nAllocations, NEVER);
}

void FailAllAfter(std::size_t nAllocations) noexcept {
  Arm(NEVER, nAllocations);
}

void FailAfterThenStayOut(std::size_t nAllocations) noexcept {
  Arm(nAllocations, nAllocations + 2);
}

bool Disarm() noexcept {
  g_bArmed = false;
  return std::exchange(g_bFailed, false);
}

} // namespace NAllocationFaults
