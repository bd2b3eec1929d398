//===- tools/probe/Windows/MemoryLibNames.h - The names MemoryLib.dll exports -*- C++ -*-===//
//
// EDITOR_MEMORYLIB_NAMES_INC is the file of the pairs of names the build gave MemoryLib.dll's
// entries (see tools/loader/Windows/MsvcNames.h): its counters and every allocation and release
// operator, as g++ and MSVC name them.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/loader/Windows/MsvcNames.h"
#include "tools/probe/CommonChecks.h"

namespace NProbe {

/// Every entry of MemoryLib.dll, as the build paired their names.
inline constexpr NModuleLoader::SNamePair MEMORY_LIB_NAME_PAIRS[] = {
#include EDITOR_MEMORYLIB_NAMES_INC
};

/// The MSVC name of NMemoryLib::GetAllocationCount.
inline constexpr const char *MSVC_ALLOCATION_COUNT =
    NModuleLoader::FindPair(MEMORY_LIB_NAME_PAIRS, MEMORYLIB_ALLOCATION_COUNT).szMsvc;

} // namespace NProbe
