//===- Misc/Unix/DebugServices.h - Debugging services on Linux ----------*- C++ -*-===//
//
// Every service is a system call made through the C library's one generic wrapper, and the
// text work is done by header-only algorithms: a library that includes this imports `syscall`
// alone for them, and the loader, which binds every import at load, looks up one symbol
// instead of eight.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <algorithm>
#include <csignal>
#include <iterator>
#include <string_view>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace NDebugServices {

// A tracer is a debugger: the TracerPid line of /proc/self/status names it.
inline bool IsDebuggerAttached() noexcept {
  const long nFile = ::syscall(SYS_openat, AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (nFile < 0)
    return false;
  char buffer[4096];
  const long nRead = ::syscall(SYS_read, nFile, buffer, sizeof buffer);
  ::syscall(SYS_close, nFile);
  if (nRead <= 0)
    return false;
  const std::string_view status(buffer, static_cast<size_t>(nRead));
  constexpr std::string_view TRACER_LINE = "\nTracerPid:";
  auto it = std::search(status.begin(), status.end(), TRACER_LINE.begin(), TRACER_LINE.end());
  if (it == status.end())
    return false;
  for (it += TRACER_LINE.size(); it != status.end() && *it != '\n'; ++it)
    if (*it >= '1' && *it <= '9')
      return true; // Any non-zero digit: the number is not 0.
  return false;
}

// A debugger shows the program's standard error: the text and a newline go there in one write.
inline void WriteDebuggerOutput(const char *szText) noexcept {
  const char *const pTextEnd = std::ranges::find(szText, std::unreachable_sentinel, '\0');
  char newline = '\n';
  iovec parts[] = {{const_cast<char *>(szText), static_cast<size_t>(pTextEnd - szText)},
                   {&newline, 1}};
  ::syscall(SYS_writev, STDERR_FILENO, parts, std::size(parts));
}

// SIGTRAP to the calling thread, as raise sends it. Without a debugger or a handler, its default
// action ends the process.
inline void BreakIntoDebugger() noexcept {
  ::syscall(SYS_tgkill, ::syscall(SYS_getpid), ::syscall(SYS_gettid), SIGTRAP);
}

// exit_group ends every thread of the process, as _exit does; it does not return.
[[noreturn]] inline void ExitImmediately(int nCode) noexcept {
  for (;;)
    ::syscall(SYS_exit_group, nCode);
}

} // namespace NDebugServices
