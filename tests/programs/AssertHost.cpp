//===- tests/programs/AssertHost.cpp - An editor that scripts the assertion reporter ===//
//
// assert-host [options] ANGLE X Y Z NORMALIZE (see tests/cases/AssertHostOptions.h)
//
// Loads the module library, runs the library's CQuat::FromAngleAxis once and prints the result.
// The executable defines the reporter and the crash-handler reset itself; exported, they
// replace the host support library's. Everything it prints goes straight out, unbuffered, so
// that nothing is lost when a check ends the process. --trap-handler catches SIGTRAP.
//
// Lines on standard output: "loaded", "report\t<expression>\t<message>\t<file>\t<line>",
// "reset-crash-handler", "trap-handled", "after\t<x>\t<y>\t<z>\t<w>" (hexadecimal floats).
//
//===----------------------------------------------------------------------------===//
#include "host/BSU.h"
#include "tests/cases/AssertHostOptions.h"
#include "tools/loader/ModuleLibrary.h"

#include <csignal>
#include <cstdio>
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
  const auto options = NTestCases::ParseAssertHostOptions("assert-host", argc, argv);
  if (!options)
    return 2;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  g_nReply = options->nReply;
  if (options->bTrapHandler)
    std::signal(SIGTRAP, &OnTrap);
  try {
    auto pLibrary = NModuleLoader::CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
    std::printf("loaded\n");
    if (options->bLoadOnly)
      return 0;
    if (options->bIgnore)
      *pLibrary->GetAngleAxisCheckIgnoreFlag() = true;
    CQuat quat;
    pLibrary->FromAngleAxis(quat, options->fAngle, options->fAxisX, options->fAxisY,
                            options->fAxisZ, options->bNormalizeAxis);
    std::printf("after\t%a\t%a\t%a\t%a\n", quat.x, quat.y, quat.z, quat.w);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "assert-host: %s\n", error.what());
    return 1;
  }
  return 0;
}
