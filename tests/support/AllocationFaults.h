//===- tests/support/AllocationFaults.h - Making allocations of MemoryLib fail -*- C++ -*-===//
//
// A test build of the memory library, libMemoryLib.so built with AllocationFaults.cpp, fails
// allocations on request: one, every one from some point on, or one and every one from a little
// later. The system gives it no memory, so its operators throw std::bad_alloc (or return null, in
// the nothrow forms), as when memory runs out.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <cstddef>

namespace NAllocationFaults {

/// From now on, `nAllocations` allocations succeed and the next one fails; those after it
/// succeed again, as when memory comes back at once. Replaces failures asked for earlier.
void FailAfter(std::size_t nAllocations) noexcept;

/// From now on, `nAllocations` allocations succeed and every one after them fails until
/// Disarm, as when memory runs out and stays out. Replaces failures asked for earlier.
void FailAllAfter(std::size_t nAllocations) noexcept;

/// From now on, `nAllocations` allocations succeed and the next one fails; the one after it
/// succeeds, and every one after that fails until Disarm, as when memory comes back for a
/// moment only. Replaces failures asked for earlier.
void FailAfterThenStayOut(std::size_t nAllocations) noexcept;

/// Drops the failures asked for, those to come; true if one came.
bool Disarm() noexcept;

} // namespace NAllocationFaults
