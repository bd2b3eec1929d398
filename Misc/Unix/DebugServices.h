//===- Misc/Unix/DebugServices.h - Debugging services on Linux ----------*- C++ -*-===//
#pragma once

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace NDebugServices {

// A tracer is a debugger: the TracerPid line of /proc/self/status names it.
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

// A debugger shows the program's standard error: the text and a newline go there in one write.
inline void WriteDebuggerOutput(const char *szText) noexcept {
  char newline = '\n';
  iovec parts[] = {{const_cast<char *>(szText), std::strlen(szText)}, {&newline, 1}};
  [[maybe_unused]] const ssize_t nWritten = ::writev(STDERR_FILENO, parts, 2);
}

// Without a debugger or a handler, SIGTRAP's default action ends the process.
inline void BreakIntoDebugger() noexcept {
  std::raise(SIGTRAP);
}

[[noreturn]] inline void ExitImmediately(int nCode) noexcept {
  ::_exit(nCode);
}

} // namespace NDebugServices
