//===- tools/probe/Windows/IsolatedChild.h - The probe started again for one work -*- C++ -*-===//
//
// Windows has no fork: a child is the probe itself, started with
//   editor-module-probe CHILD_ARGUMENT WORK PIPE STAND_IN ARGUMENTS...
// where WORK names the work (see ProbeWork.h), PIPE is the inherited handle of the pipe to the
// parent, STAND_IN the inherited handle of the child's parent process, both in decimal, and
// ARGUMENTS are the parent's own command line after the program name, from which the child reads
// the same options. The child's parent is not the probe but a stand-in for it, a process that
// never runs: what the library does to its parent, it does to the stand-in.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

namespace NProbe {

/// The first argument of a child's command line; no option of the probe's looks like it.
inline constexpr const char *CHILD_ARGUMENT = "--editor-module-probe-child";

/// The exit code of a child that can no longer write to its parent: the library closed its end of
/// the pipe (or the parent is gone, and nobody reads it). "LOST" in ASCII: no program ends so on
/// purpose.
inline constexpr unsigned long CHANNEL_LOST_EXIT_CODE = 0x4C4F5354;

/// True if `args` (program name first) is a child's command line.
bool IsChildCommandLine(const std::vector<std::string> &args);

/// Runs the work that the child's command line `args` names, telling the parent of its stages
/// through the pipe, and ends the process: at once, running no DLL detach code, as the work
/// ends; reporting it to the parent first, when the library faults, raises an exception that
/// nothing handles or calls abort(); and without a word, since the parent sees it for itself,
/// once the library has ended the stand-in (looked for before each message). No error dialog
/// waits for a click.
[[noreturn]] void RunChild(const std::vector<std::string> &args);

} // namespace NProbe
