//===- tools/probe/ProbeChecks.h - The named checks of a module library ----*- C++ -*-===//
#pragma once

#include "tools/probe/ProbeOptions.h"
#include "tools/probe/ProbeStages.h"

#include <array>
#include <string>

namespace NProbe {

/// What one check found.
struct SCheckResult {
  bool bPassed;
  std::string detail; // One line for a person: what was found, or what is wrong.
};

/// One check of a module library: a stable name, what it asks, and how it is run on the
/// libraries of `options`, loaded afresh for it (see SLoadedLibraries::Open).
struct SCheck {
  const char *szName;
  const char *szDescription;
  SCheckResult (*pRun)(const SProbeOptions &options, SLoadedLibraries &libraries);
};

inline constexpr std::size_t CHECK_COUNT = 6;

/// Every check, in the order they run and are reported.
extern const std::array<SCheck, CHECK_COUNT> CHECKS;

} // namespace NProbe
