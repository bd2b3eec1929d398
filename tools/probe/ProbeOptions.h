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
  bool bJson = false;
  bool bUnload = false;
  bool bHelp = false;
  bool bVersion = false;
};

/// A command line the probe cannot follow; what() says why, in one line.
class CUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Reads `argv` (program name first). Throws CUsageError for an unknown option, a missing
/// value, an unknown hook name, or anything but exactly one LIBRARY (unless --help or --version
/// is given).
SProbeOptions ParseProbeOptions(const std::vector<std::string> &argv);

/// The text of --help: usage, options, output and exit statuses.
extern const char *const PROBE_HELP;

/// Exit statuses.
inline constexpr int EXIT_PROBE_OK = 0;
inline constexpr int EXIT_PROBE_LOAD_FAILED = 1; ///< No such file, or not a loadable library.
inline constexpr int EXIT_PROBE_USAGE = 2;       ///< A bad command line.
inline constexpr int EXIT_PROBE_MISSING_ENTRY = 3;
inline constexpr int EXIT_PROBE_STILL_MAPPED = 4; ///< --unload, and the library stayed mapped.

} // namespace NProbe
