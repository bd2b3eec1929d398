//===- tests/support/ChildProcess.h - Running a program and reading what it did -*- C++ -*-===//
#pragma once

#include <string>
#include <vector>

namespace NTestSupport {

/// How a child process ended and what it wrote.
struct SChildResult {
  bool bExited = false; // False if a signal ended it.
  int nExitStatus = -1; // The low 8 bits of the exit code, if it exited.
  int nSignal = 0;      // The signal that ended it, if one did.
  std::string out;
  std::string err;
};

/// Runs `argv[0]` (a path) with `argv`, with standard input closed and both outputs captured,
/// and waits for it to end. Throws std::runtime_error if it cannot be started.
SChildResult RunChild(const std::vector<std::string> &argv);

} // namespace NTestSupport
