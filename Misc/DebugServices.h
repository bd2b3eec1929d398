//===- Misc/DebugServices.h - The operating system's debugging services -*- C++ -*-===//
//
// What the assertion check needs of the system, on Linux. Everything here is safe to call in a
// process in any state: no allocation, no locks, plain system calls.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace NDebugServices {

/// True when a debugger traces the process: the TracerPid line of /proc/self/status names it.
inline bool IsDebuggerAttached() noexcept {
  const int nFile = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (nFile < 0)
    return false;
  char buffer[4096];
  const ssize_t nRead = ::read(nFile, buffer, sizeof buffer - 1);
  ::close(nFile);
  if (nRead <= 0)
    return false;
  buffer[nRead] = '\0';
  const char *pLine = std::strstr(buffer, "\nTracerPid:");
  if (pLine == nullptr)
    return false;
  for (const char *p = pLine + std::strlen("\nTracerPid:"); *p != '\n' && *p != '\0'; ++p)
    if (*p >= '1' && *p <= '9')
      return true; // Any non-zero digit: the number is not 0.
  return false;
}

/// Shows `szText` in the debugger: the text and a newline in one write to standard error, the
/// program output that a debugger shows.
inline void WriteDebuggerOutput(const char *szText) noexcept {
  char newline = '\n';
  iovec parts[] = {{const_cast<char *>(szText), std::strlen(szText)}, {&newline, 1}};
  [[maybe_unused]] const ssize_t nWritten = ::writev(STDERR_FILENO, parts, 2);
}

/// A breakpoint trap: an attached debugger stops here and resumes after it; without one, the
/// signal's default action ends the process.
inline void BreakIntoDebugger() noexcept {
  std::raise(SIGTRAP);
}

/// Ends the process at once with `nCode`, running no handlers or destructors.
[[noreturn]] inline void ExitImmediately(int nCode) noexcept {
  ::_exit(nCode);
}

} // namespace NDebugServices
