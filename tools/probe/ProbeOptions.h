//===- tools/probe/ProbeOptions.h - The probe's command line --------------*- C++ -*-===//
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace NProbe {

/// What the command line asks of the probe.
struct SProbeOptions {
  std::string library;
  std::vector<std::string> preloads;
  std::vector<std::size_t> hookSlots; // The hooks to call, in order, as slots of IEditorModule.
  std::vector<std::string> keys;
  std::vector<std::string> checks; // The checks to run, by name: all of them when empty.
  unsigned nTimeoutSeconds = 10;   // The time limit of each stage that runs the library's code.
  /// How long the stages' process waits after the last stage, while threads of the libraries'
  /// code are still running, for their faults to show.
  unsigned nLingerMilliseconds = 500;
  bool bJson = false;
  bool bUnload = false;
  bool bInProcess = false;
  /// Each stage and check runs in the platform's sandbox (see Sandbox.h), or not at all.
  bool bSandbox = false;
  bool bListChecks = false;
  bool bHelp = false;
  bool bVersion = false;
  /// The command line these options were read from, program name first: a child process
  /// started afresh reads the same options from it.
  std::vector<std::string> arguments;
};

/// A command line the probe cannot follow; what() says why, in one line.
class CUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Reads `argv` (program name first), in the usual forms: `--opt value` and `--opt=value`, `--`
/// before operands, `-h`. Throws CUsageError naming an unknown option, a missing or bad value
/// (an unknown hook or check name, a time out of range), --sandbox with --in-process, or anything
/// but exactly one non-empty LIBRARY (unless --help, --version or --list-checks is given).
SProbeOptions ParseProbeOptions(const std::vector<std::string> &argv);

/// True if `argv`, which ParseProbeOptions refused, asks for --json before any `--`: the error
/// is then reported as a JSON object too.
bool AsksForJson(const std::vector<std::string> &argv);

/// The text of --help: usage, options, output and exit statuses.
std::string ProbeHelp();

/// Exit statuses.
inline constexpr int EXIT_PROBE_OK = 0;
inline constexpr int EXIT_PROBE_LOAD_FAILED = 1;  ///< A library could not be loaded.
inline constexpr int EXIT_PROBE_USAGE = 2;        ///< A bad command line.
inline constexpr int EXIT_PROBE_NOT_A_MODULE = 3; ///< LIBRARY lacks an entry, or defines none.
inline constexpr int EXIT_PROBE_STILL_MAPPED = 4; ///< --unload, and the library stayed mapped.
inline constexpr int EXIT_PROBE_CHECK_FAILED = 5; ///< A check failed, or an entry gave null.
inline constexpr int EXIT_PROBE_CRASHED = 6;      ///< The library crashed or hung.
inline constexpr int EXIT_PROBE_WRITE_FAILED = 7; ///< The report could not be written.
inline constexpr int EXIT_PROBE_NO_SANDBOX = 8;   ///< --sandbox, and the system gives none.

} // namespace NProbe
