//===- tools/probe/Probe.h - editor-module-probe's command ------------------*- C++ -*-===//
#pragma once

#include <string>
#include <vector>

namespace NProbe {

/// Runs editor-module-probe on the command line `args` (program name first; names are bytes,
/// UTF-8 where the system's are UTF-16): the report and the checks, or --help, --version or
/// --list-checks. Writes to standard output and, on failure, one line to standard error;
/// returns the exit status (see ProbeOptions.h). The platform's main calls it.
int ProbeMain(const std::vector<std::string> &args);

} // namespace NProbe
