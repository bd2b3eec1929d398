//===- host/MemoryLib.h - The editor's memory library -------------------*- C++ -*-===//
//
// The memory library supplies every replaceable global allocation and release operator of the
// process; these counters tell what it holds.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <cstddef>

namespace NMemoryLib {

/// Blocks handed out and not yet released.
std::size_t GetLiveBlockCount() noexcept;

/// Bytes requested by the callers of the live blocks.
std::size_t GetLiveByteCount() noexcept;

/// Blocks handed out since the library was loaded, released ones included.
std::size_t GetAllocationCount() noexcept;

} // namespace NMemoryLib
