//===- tests/support/AllocationFaults.h - Making one allocation of MemoryLib fail -*- C++ -*-===//
//
// A test build of the memory library, libMemoryLib.so built with AllocationFaults.cpp, fails one
// allocation on request: the system gives it no memory, so its operator throws std::bad_alloc
// (or returns null, in the nothrow forms), as when memory runs out.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <cstddef>

namespace NAllocationFaults {

/// From now on, `nAllocations` allocations succeed and the next one fails; those after it
/// succeed again. Replaces a failure that was asked for earlier and has not come.
void FailAfter(std::size_t nAllocations) noexcept;

/// Drops the failure asked for, if it has not come yet; true if it came.
bool Disarm() noexcept;

} // namespace NAllocationFaults
