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
#include <vector>

namespace NProbe {

/// How a piece of work run in a child process ended.
struct SIsolatedRun {
  /// Empty if the work ran to its end; otherwise how the child ended instead, for a person, in
  /// the platform's words, to follow "the library ": "crashed: " and the signal or the exception
  /// that ended it, or a C++ exception nothing caught; "ended the process with status N" for an
  /// exit (0 included) before the work's end; "hung: ..." for the time limit; "sent SIGTERM to
  /// the probe" and the like for a signal meant for the probe, which never reaches it; "closed
  /// the probe's channel"; or what went wrong on the channel (another process wrote to it, or
  /// what came is not the probe's messages).
  std::string cause;
  /// The stage that `cause` belongs to, where that is not the stage begun last: a copy of the
  /// child made by fork names the stage in which it was made. Empty otherwise.
  std::string stage = {};
  /// Each process that the library's code started and that was still running once the child
  /// had ended, as "PID (name)", in the order found: the probe ended every one of them.
  std::vector<std::string> leftProcesses = {};
};

/// Runs the work named `work` (see RunWork) on `options` in a child process, and passes its
/// stages on to `listener` as they begin and end. A stage that does not end within
/// `options.nTimeoutSeconds` stops the child. What the child's standard output and standard
/// error receive (the library's own words: nothing of the probe's is written there) is passed on
/// with OnOutput, after the message that came before it, and never reaches the probe's own
/// outputs. Returns once the child and every process it started have ended.
SIsolatedRun RunIsolated(const std::string &work, const SProbeOptions &options,
                         IStageListener &listener);

} // namespace NProbe
