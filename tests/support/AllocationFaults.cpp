//===- tests/support/AllocationFaults.cpp - Making one allocation of MemoryLib fail ===//
//
// Linked into a build of MemoryLib with --wrap=malloc --wrap=aligned_alloc: MemoryLib's own calls
// of the system allocator come here first, and no one else's. MemoryLib makes one such call for
// each block it hands out, so these count its allocations.
//
//===----------------------------------------------------------------------------===//
#include "tests/support/AllocationFaults.h"

#include <utility>

extern "C" void *__real_malloc(std::size_t nSize);
extern "C" void *__real_aligned_alloc(std::size_t nAlignment, std::size_t nSize);

namespace {

// Tests ask for failures and make the allocations on one thread.
bool g_bArmed = false;
std::size_t g_nToSucceed = 0;
bool g_bFailed = false;

bool FailsNow() noexcept {
  if (!g_bArmed)
    return false;
  if (g_nToSucceed > 0) {
    --g_nToSucceed;
    return false;
  }
  g_bArmed = false;
  g_bFailed = true;
  return true;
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
  g_bArmed = true;
  g_nToSucceed = nAllocations;
  g_bFailed = false;
}

bool Disarm() noexcept {
  g_bArmed = false;
  return std::exchange(g_bFailed, false);
}

} // namespace NAllocationFaults
