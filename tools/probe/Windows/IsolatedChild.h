//===- tools/probe/Windows/IsolatedChild.h - The probe started again for one work -*- C++ -*-===//
//
// Windows has no fork: a child is the probe itself, started with
//   editor-module-probe CHILD_ARGUMENT WORK PIPE ARGUMENTS...
// where WORK names the work (see ProbeWork.h), PIPE is the inherited handle of the pipe to the
// parent, in decimal, and ARGUMENTS are the parent's own command line after the program name,
// from which the child reads the same options.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

namespace NProbe {

/// The first argument of a child's command line; no option of the probe's looks like it.
inline constexpr const char *CHILD_ARGUMENT = "--editor-module-probe-child";

/// True if `args` (program name first) is a child's command line.
bool IsChildCommandLine(const std::vector<std::string> &args);

/// Runs the work that the child's command line `args` names, telling the parent of its stages
/// through the pipe, and ends the process: at once, running no DLL detach code, as the work
/// ends; and, reporting it to the parent first, when the library faults, raises an exception
/// that nothing handles or calls abort(). No error dialog waits for a click.
[[noreturn]] void RunChild(const std::vector<std::string> &args);

} // namespace NProbe
