//===- tools/probe/Unix/Descendants.h - The processes a child left behind -*- C++ -*-===//
//
// The probe collects orphans (PR_SET_CHILD_SUBREAPER): whatever a child starts, by fork, a
// double fork, daemon() or an exec, stays among the probe's descendants when the child is gone,
// however it left its parent, its process group or its session.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

namespace NProbe {

/// Makes this process the one that orphans of its descendants are given to. Throws
/// std::runtime_error if the system will not.
void CollectOrphans();

/// True if this process has a descendant that is still running.
bool HasRunningDescendants();

/// Ends every descendant of this process and waits for them; returns those that were still
/// running, each as "PID (name)", in the order found. Call it when no child of the probe's own
/// is left running.
std::vector<std::string> EndDescendants();

} // namespace NProbe
