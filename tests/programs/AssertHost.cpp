//===- tests/programs/AssertHost.cpp - An editor that scripts the assertion reporter ===//
//
// assert-host [--reply N] [--ignore] [--trap-handler] [--load-only] ANGLE X Y Z NORMALIZE
//
// Loads the module library, runs the library's CQuat::FromAngleAxis once and prints the result.
// The executable defines the reporter and the crash-handler reset itself; exported, they
// replace the host support library's. Everything it prints goes straight out, unbuffered, so
// that nothing is lost when a check ends the process.
//
//   --reply N        the reporter's reply (default 2: carry on)
//   --ignore         set the site's bIgnore flag, found by its exported name, first
//   --trap-handler   catch SIGTRAP, as a debugger that resumes would
//   --load-only      stop after loading the library
//
// Lines on standard output: "loaded", "report\t<expression>\t<message>\t<file>\t<line>",
// "reset-crash-handler", "trap-handled", "after\t<x>\t<y>\t<z>\t<w>" (hexadecimal floats).
//
//===----------------------------------------------------------------------------===//
#include "host/BSU.h"
#include "tools/loader/ModuleLibrary.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <unistd.h>

namespace {
int g_nReply = BSU_REPORT_CONTINUE;

void OnTrap(int) {
  static const char TEXT[] = "trap-handled\n";
  [[maybe_unused]] const ssize_t nWritten = ::write(STDOUT_FILENO, TEXT, sizeof TEXT - 1);
}
} // namespace

EBSUReport NBSU::ReportAssert(const char *szExpression, const char *szMessage, const char *szFile,
                              int nLine) {
  std::printf("report\t%s\t%s\t%s\t%d\n", szExpression, szMessage, szFile, nLine);
  return static_cast<EBSUReport>(g_nReply);
}

void ResetCrashHandler() {
  std::printf("reset-crash-handler\n");
}

int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  bool bIgnore = false;
  bool bLoadOnly = false;
  int nArg = 1;
  for (; nArg < argc && std::strncmp(argv[nArg], "--", 2) == 0; ++nArg) {
    if (std::strcmp(argv[nArg], "--reply") == 0 && nArg + 1 < argc) {
      g_nReply = std::atoi(argv[++nArg]);
    } else if (std::strcmp(argv[nArg], "--ignore") == 0) {
      bIgnore = true;
    } else if (std::strcmp(argv[nArg], "--trap-handler") == 0) {
      std::signal(SIGTRAP, &OnTrap);
    } else if (std::strcmp(argv[nArg], "--load-only") == 0) {
      bLoadOnly = true;
    } else {
      std::fprintf(stderr, "assert-host: unknown option %s\n", argv[nArg]);
      return 2;
    }
  }
  if (!bLoadOnly && argc - nArg != 5) {
    std::fprintf(stderr, "usage: assert-host [options] ANGLE X Y Z NORMALIZE\n");
    return 2;
  }
  try {
    auto pLibrary = NModuleLoader::CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
    std::printf("loaded\n");
    if (bLoadOnly)
      return 0;
    if (bIgnore)
      *pLibrary->GetAngleAxisCheckIgnoreFlag() = true;
    CQuat quat;
    pLibrary->FromAngleAxis(quat, std::strtof(argv[nArg], nullptr),
                            std::strtof(argv[nArg + 1], nullptr),
                            std::strtof(argv[nArg + 2], nullptr),
                            std::strtof(argv[nArg + 3], nullptr), std::atoi(argv[nArg + 4]) != 0);
    std::printf("after\t%a\t%a\t%a\t%a\n", quat.x, quat.y, quat.z, quat.w);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "assert-host: %s\n", error.what());
    return 1;
  }
  return 0;
}
