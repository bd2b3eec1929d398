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
/// `options.nTimeoutSeconds` stops the child. What the child's standard output and standard
/// error receive (the library's own words: nothing of the probe's is written there) is passed on
/// with OnOutput, after the message that came before it, and never reaches the probe's own
/// outputs. Returns an empty string if the work ran to its end; otherwise how the child ended
/// instead, for a person, in the platform's words, to follow "the library ": "crashed: " and
/// the signal or the exception that ended it, or a C++ exception nothing caught; "ended the
/// process with status N" for an exit; "hung: ..." for the time limit.
std::string RunIsolated(const std::string &work, const SProbeOptions &options,
                        IStageListener &listener);

} // namespace NProbe
