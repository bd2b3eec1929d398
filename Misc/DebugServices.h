//===- Misc/DebugServices.h - The operating system's debugging services -*- C++ -*-===//
//
// What the assertion check needs of the system. Everything here is safe to call in a process
// in any state: no allocation, no locks, plain system calls. Each platform defines these in a
// file of its own, included below.
//
//===----------------------------------------------------------------------------===//
#pragma once

namespace NDebugServices {

/// True when a debugger is attached to the process.
inline bool IsDebuggerAttached() noexcept;

/// Shows `szText` in the attached debugger's output.
inline void WriteDebuggerOutput(const char *szText) noexcept;

/// A breakpoint trap: an attached debugger stops here and resumes after it; without one, the
/// process ends unless something of its own handles the trap.
inline void BreakIntoDebugger() noexcept;

/// Ends the process at once with `nCode`, running no handlers or destructors.
[[noreturn]] inline void ExitImmediately(int nCode) noexcept;

} // namespace NDebugServices

#if defined(_WIN32)
#include "Misc/Windows/DebugServices.h"
#else
#include "Misc/Unix/DebugServices.h"
#endif
