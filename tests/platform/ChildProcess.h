//===- tests/platform/ChildProcess.h - Running a program and reading what it did -*- C++ -*-===//
#pragma once

#include <string>
#include <vector>

namespace NPlatformTest {

/// How a child process ended, what it wrote, and what a debugger saw of it.
struct SChildResult {
  /// False if a signal (Linux) or an exception (Windows, whose code is then the exit status)
  /// ended it.
  bool bExited = false;
  /// Its exit status: the low 8 bits of the exit code on Linux, all 32 bits of it on Windows.
  int nExitStatus = -1;
  int nSignal = 0; ///< The signal that ended it, if one did (Linux).
  std::string out;
  std::string err;
  /// With SChildSetup::bAsDebugger: each OutputDebugString, as the debugger got it, and the
  /// EXCEPTION_BREAKPOINTs, the loader's first one included.
  std::vector<std::string> debugOutput;
  int nBreakpoints = 0;
  /// Windows: each process that the child or its processes started and that was still running
  /// once the child had ended, as "PID (name)". RunChild ended them.
  std::vector<std::string> leftBehind;
};

/// How RunChild starts a child, beyond its command line.
struct SChildSetup {
  /// Linux: in a session of its own (setsid), so that a signal it sends its process group, or
  /// one meant for its parent's, reaches no process of the caller's. Windows has neither
  /// sessions nor process groups that a child could signal.
  bool bOwnSession = false;
  /// "NAME=VALUE" entries set in the caller's environment, each in place of the caller's own
  /// entry of that NAME, if it has one.
  std::vector<std::string> environment = {};
  /// Windows: this process is the child's debugger (DEBUG_ONLY_THIS_PROCESS); it collects the
  /// debug output and the breakpoints and resumes the child after each. Linux tests debug with
  /// gdb, as a developer does, and RunChild refuses this.
  bool bAsDebugger = false;
};

/// Runs `argv[0]` (a path) with `argv` (UTF-8, each read back by the child as it is given),
/// with standard input empty and both outputs captured, and waits for it to end; on Windows in
/// a job object of its own, whatever is left in it then ended. Throws std::runtime_error if it
/// cannot be started.
SChildResult RunChild(const std::vector<std::string> &argv, const SChildSetup &setup = {});

} // namespace NPlatformTest
