//===- Misc/Windows/DebugServices.h - Debugging services on Windows -----*- C++ -*-===//
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace NDebugServices {

inline bool IsDebuggerAttached() noexcept {
  return ::IsDebuggerPresent() != 0;
}

// The debugger receives the text as an OUTPUT_DEBUG_STRING_EVENT.
inline void WriteDebuggerOutput(const char *szText) noexcept {
  ::OutputDebugStringA(szText);
}

// An EXCEPTION_BREAKPOINT: the debugger gets it first; without one, a vectored handler of the
// process may resume it, and else the process ends as after any unhandled exception.
inline void BreakIntoDebugger() noexcept {
  ::DebugBreak();
}

// TerminateProcess, unlike ExitProcess, runs no DLL detach code and no exit handlers. On the
// calling process it does not return; the loop tells the compiler so.
[[noreturn]] inline void ExitImmediately(int nCode) noexcept {
  for (;;)
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(nCode));
}

} // namespace NDebugServices
