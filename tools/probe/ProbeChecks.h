//===- tools/probe/ProbeChecks.h - The named checks of a module library ----*- C++ -*-===//
#pragma once

#include "tools/probe/ProbeOptions.h"
#include "tools/probe/ProbeStages.h"

#include <span>
#include <string>
#include <vector>

namespace NProbe {

/// What a check found of one library of the run.
struct SLibraryVerdict {
  std::string library; // Its path as given: LIBRARY or a --preload.
  bool bPreload;
  bool bPassed;
  std::string detail; // One line for a person, about that library alone.
};

/// What one check found.
struct SCheckResult {
  bool bPassed;
  std::string detail; // One line for a person: what was found, or what is wrong.
  /// For a check that judges each library (see JudgeEach): the module library's verdict, then
  /// each preload's, in the order given. Empty for a check that judges the run as a whole.
  std::vector<SLibraryVerdict> libraries = {};
  /// What the libraries' code wrote to standard output or standard error while the check ran.
  std::string output = {};
};

/// One check of a module library: a stable name, what it asks, and how it is run on the
/// libraries of `options`, loaded afresh for it (see SLoadedLibraries::Open).
struct SCheck {
  const char *szName;
  const char *szDescription;
  SCheckResult (*pRun)(const SProbeOptions &options, SLoadedLibraries &libraries);
};

/// Every check of this platform, in the order they run and are reported. A check that means the
/// same on both platforms has the same name on both (see CommonChecks.h); the table is the
/// platform's (Unix/PlatformChecks.cpp, Windows/PlatformChecks.cpp).
extern const std::span<const SCheck> CHECKS;

} // namespace NProbe
