//===- tools/probe/Unix/Descendants.h - The processes a child left behind -*- C++ -*-===//
//
// The probe collects orphans (PR_SET_CHILD_SUBREAPER): whatever a child starts, by fork, a
// double fork, daemon() or an exec, stays among the probe's descendants when the child is gone,
// however it left its parent, its process group or its session.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace NProbe {

/// Makes this process the one that orphans of its descendants are given to. Throws
/// std::runtime_error if the system will not.
void CollectOrphans();

/// True if this process has a descendant that is still running, `nSpared` aside (a sandbox's
/// first process, which is the probe's: 0 for none), though not what it holds.
bool HasRunningDescendants(pid_t nSpared = 0);

/// Ends every descendant of this process but `nSpared` (see HasRunningDescendants) and waits for
/// them; returns those that were still running, each as "PID (name)", in the order found. Call
/// it when no child of the probe's own is left running, `nSpared` aside.
std::vector<std::string> EndDescendants(pid_t nSpared = 0);

} // namespace NProbe
