//===- tests/programs/AssertHost.cpp - An editor that scripts the assertion reporter ===//
//
// assert-host [options] ANGLE X Y Z NORMALIZE (see tests/cases/AssertHostOptions.h)
//
// Loads the module library, runs the library's CQuat::FromAngleAxis once and prints the result.
// The executable defines the reporter and the crash-handler reset itself; exported, they
// replace the host support library's. Everything it prints goes straight out, unbuffered, so
// that nothing is lost when a check ends the process. --trap-handler catches SIGTRAP.
//
// Lines on standard output: "loaded", "exit-handler" (at a normal exit),
// "report\t<expression>\t<message>\t<file>\t<line>", "reset-crash-handler", "trap-handled"
// (on the thread that ran the quaternion; "trap-handled-elsewhere" on another one),
// "after\t<x>\t<y>\t<z>\t<w>" (hexadecimal floats).
//
//===----------------------------------------------------------------------------===//
#include "host/BSU.h"
#include "tests/cases/AssertHostOptions.h"
#include "tools/loader/ModuleLibrary.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <unistd.h>

namespace {
int g_nReply = BSU_REPORT_CONTINUE;
// Set on the thread that runs the quaternion: a trap is meant for that thread alone.
thread_local bool t_bRunsQuat = false;

void OnTrap(int) {
  static const char HERE[] = "trap-handled\n";
  static const char ELSEWHERE[] = "trap-handled-elsewhere\n";
  [[maybe_unused]] const ssize_t nWritten =
      t_bRunsQuat ? ::write(STDOUT_FILENO, HERE, sizeof HERE - 1)
                  : ::write(STDOUT_FILENO, ELSEWHERE, sizeof ELSEWHERE - 1);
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
    // A process that a failed check ends runs no exit handler.
    std::atexit([] { std::printf("exit-handler\n"); });
    if (options->bIgnore)
      *pLibrary->GetAngleAxisCheckIgnoreFlag() = true;
    const auto RunQuat = [&] {
      t_bRunsQuat = true;
      CQuat quat;
      pLibrary->FromAngleAxis(quat, options->fAngle, options->fAxisX, options->fAxisY,
                              options->fAxisZ, options->bNormalizeAxis);
      std::printf("after\t%a\t%a\t%a\t%a\n", quat.x, quat.y, quat.z, quat.w);
    };
    NTestCases::RunOnTheAskedThread(*options, RunQuat);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "assert-host: %s\n", error.what());
    return 1;
  }
  return 0;
}
