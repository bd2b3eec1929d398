//===- tests/cases/AssertHostOptions.h - The assertion test hosts' command line -*- C++ -*-===//
//
// HOST [--reply N] [--ignore] [--trap-handler] [--in-thread] [--load-only] ANGLE X Y Z NORMALIZE
//
//   --reply N        the reporter's reply (default 2: carry on)
//   --ignore         set the site's bIgnore flag, found by its exported name, first
//   --trap-handler   resume from breakpoint traps, as a debugger that resumes would
//   --in-thread      run the quaternion on a second thread, which the first one waits for
//   --load-only      stop after loading the module library
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "host/BSU.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace NTestCases {

/// What an assertion test host was asked to do.
struct SAssertHostOptions {
  int nReply = BSU_REPORT_CONTINUE;
  bool bIgnore = false;
  bool bTrapHandler = false;
  bool bInThread = false;
  bool bLoadOnly = false;
  float fAngle = 0, fAxisX = 0, fAxisY = 0, fAxisZ = 0;
  bool bNormalizeAxis = false;
};

/// Runs `run` on a second thread, waiting for it, if the options ask it (--in-thread); else on
/// this one.
template <class TRun> void RunOnTheAskedThread(const SAssertHostOptions &options, TRun &&run) {
  if (options.bInThread)
    std::thread(run).join();
  else
    run();
}

/// Reads the command line of the host `szProgram`; on a bad one, says why on standard error and
/// returns nothing.
inline std::optional<SAssertHostOptions> ParseAssertHostOptions(const char *szProgram, int argc,
                                                                char **argv) {
  SAssertHostOptions options;
  int nArg = 1;
  for (; nArg < argc && std::strncmp(argv[nArg], "--", 2) == 0; ++nArg) {
    if (std::strcmp(argv[nArg], "--reply") == 0 && nArg + 1 < argc) {
      options.nReply = std::atoi(argv[++nArg]);
    } else if (std::strcmp(argv[nArg], "--ignore") == 0) {
      options.bIgnore = true;
    } else if (std::strcmp(argv[nArg], "--trap-handler") == 0) {
      options.bTrapHandler = true;
    } else if (std::strcmp(argv[nArg], "--in-thread") == 0) {
      options.bInThread = true;
    } else if (std::strcmp(argv[nArg], "--load-only") == 0) {
      options.bLoadOnly = true;
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", szProgram, argv[nArg]);
      return std::nullopt;
    }
  }
  if (options.bLoadOnly)
    return options;
  if (argc - nArg != 5) {
    std::fprintf(stderr, "usage: %s [options] ANGLE X Y Z NORMALIZE\n", szProgram);
    return std::nullopt;
  }
  options.fAngle = std::strtof(argv[nArg], nullptr);
  options.fAxisX = std::strtof(argv[nArg + 1], nullptr);
  options.fAxisY = std::strtof(argv[nArg + 2], nullptr);
  options.fAxisZ = std::strtof(argv[nArg + 3], nullptr);
  options.bNormalizeAxis = std::atoi(argv[nArg + 4]) != 0;
  return options;
}

} // namespace NTestCases
