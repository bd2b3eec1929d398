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

/// How RunChild starts a child, beyond its command line.
struct SChildSetup {
  /// In a session of its own (setsid), so that a signal it sends its process group, or one
  /// meant for its parent's, reaches no process of the caller's.
  bool bOwnSession = false;
  /// "NAME=VALUE" entries added to the caller's environment.
  std::vector<std::string> environment = {};
};

/// Runs `argv[0]` (a path) with `argv`, with standard input closed and both outputs captured,
/// and waits for it to end. Throws std::runtime_error if it cannot be started.
SChildResult RunChild(const std::vector<std::string> &argv, const SChildSetup &setup = {});

} // namespace NTestSupport
