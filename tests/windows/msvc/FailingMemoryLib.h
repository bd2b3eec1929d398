//===- tests/windows/msvc/FailingMemoryLib.h - MemoryLib, failing on request -*- C++ -*-===//
//
// MemoryLib.dll built for the MSVC x64 ABI: the stand-in's exports, by the same MSVC names, and
// the failures of an MSVC-built memory library, raised as MSVC raises a C++ exception. Besides
// host/MemoryLib.h's counters, it exports the two functions below by their C names.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <cstddef>

/// The code of the system exception that MSVC's throw raises ("msc" after 0xE0): a failed
/// throwing allocation raises it, and a __try/__except filter catches it by this code.
inline constexpr unsigned long MSVC_CXX_EXCEPTION_CODE = 0xE06D7363;

extern "C" {

/// Arms the failure: the allocation `nSucceeding` from now on (counted from 0) and every one
/// after it fail, until StopFailingAllocations. A failed throwing operator raises
/// MSVC_CXX_EXCEPTION_CODE, not continuable; a failed nothrow operator returns null.
void FailAllocationsFrom(std::size_t nSucceeding);

/// Disarms the failure, and returns how many allocations failed since FailAllocationsFrom.
std::size_t StopFailingAllocations();
}
