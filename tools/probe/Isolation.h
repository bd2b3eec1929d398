//===- tools/probe/Isolation.h - Running a library's code where it cannot hurt -*- C++ -*-===//
//
// The platform's part of the probe: Unix/Isolation.cpp forks, Windows/Isolation.cpp starts the
// probe again in a job object; the build picks one.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/probe/ProbeOptions.h"
#include "tools/probe/StageListener.h"

#include <string>

namespace NProbe {

/// Runs the work named `work` (see RunWork) on `options` in a child process, and passes its
/// stages on to `listener` as they begin and end. A stage that does not end within
/// `options.nTimeoutSeconds` stops the child. Returns an empty string if the work ran to its
/// end; otherwise how the child ended instead, for a person, in the platform's words: the signal
/// or the exception that ended it, the status it exited with, a C++ exception nothing caught, or
/// the time limit ("hung: ..."). The child's standard output goes to standard error, so that
/// nothing the library prints mixes with a report.
std::string RunIsolated(const std::string &work, const SProbeOptions &options,
                        IStageListener &listener);

} // namespace NProbe
