//===- tests/platform/ProbeRun.h - editor-module-probe, run as a user runs it -*- C++ -*-===//
#pragma once

#include "tests/platform/Paths.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace NPlatformTest {

/// How one run of the probe ended, and what it wrote.
struct SProbeRun {
  bool bExited = false; ///< False if a signal (Linux) or an exception (Windows) ended the probe.
  int nExitStatus = -1; ///< Its exit status, if it exited.
  std::string ending;   ///< How it ended, for a person.
  std::string out;
  std::string err;
  /// Each process of the run still running once the probe had ended, as "PID (name)": the run
  /// ended them.
  std::vector<std::string> leftBehind;
};

/// Runs the probe the build made with `args` (UTF-8), standard input empty and both outputs
/// captured, and waits for it to end; then looks for what the run left running (see
/// SProbeRun::leftBehind). With `bOwnSession`, the probe runs in a session of its own where the
/// platform has them (setsid), so that a library that signals its process group, or its
/// parent's, and is not contained, cannot reach the test. Throws std::runtime_error if it cannot
/// be started.
SProbeRun RunProbe(const std::vector<std::string> &args, bool bOwnSession = false);

/// The provider of names of arbitrary bytes, by the path a user gives the probe on this platform
/// (the module library's and the example provider's are Paths.h's).
std::string OddNamesProviderPath();

/// The module library built from tests/programs/BrokenModule.cpp with BROKEN_<szFault>.
std::string BrokenModulePath(const char *szFault);

/// Checks by name, each with parts of what it says of a library.
using SPreloadFailures = std::map<std::string, std::vector<std::string>>;

/// A provider, and the checks that fail it when it is preloaded with the module library.
struct SPreloadFixture {
  const char *szName;
  std::string path;
  SPreloadFailures failures; // Each with parts of its finding about the provider; the rest pass.

  friend void PrintTo(const SPreloadFixture &c, std::ostream *pStream) { *pStream << c.szName; }
};

/// This platform's providers: the example provider built by editor_library()'s rules, which
/// passes every check; the same built by a plain compiler line; and what else the platform can
/// get wrong.
std::vector<SPreloadFixture> PreloadFixtures();

/// The names of the checks this platform's probe runs, in the order it runs them.
std::vector<std::string> PlatformCheckNames();

/// True where a sanitizer's allocator replaces every allocation operator, which hides the
/// faults of allocation some cases are about.
bool IsSanitizedBuild();

} // namespace NPlatformTest
