//===- tools/probe/Unix/ProcStat.h - A process's or a thread's stat file -*- C++ -*-===//
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace NProbe {

/// What the system's stat file of a process or a thread says of it.
struct SProcStat {
  std::string name; ///< The name of its program, as the system keeps it (15 bytes at most).
  pid_t nParent;    ///< Its parent process.
  bool bRunning;    ///< False once it has ended and waits to be reaped.
};

/// Reads `path`, /proc/PID/stat or /proc/PID/task/TID/stat; nothing if the process or thread is
/// gone, as it may be at any moment, or the file cannot be read.
std::optional<SProcStat> ReadProcStat(const std::string &path);

} // namespace NProbe
