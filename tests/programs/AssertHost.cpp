//===- tests/programs/AssertHost.cpp - An editor that scripts the assertion reporter ===//
//
// assert-host [options] ANGLE X Y Z NORMALIZE (see tests/cases/AssertHostOptions.h)
//
// Loads the module library, runs the library's CQuat::FromAngleAxis once and prints the result.
// Its own reporter takes the host support library's place (AssertHostHooks.h) and gives the
// scripted reply. --trap-handler catches the traps.
//
// Lines on standard output: "loaded", "exit-handler" (at a normal exit),
// "report\t<expression>\t<message>\t<file>\t<line>", "reset-crash-handler", "trap-handled"
// (on the thread that ran the quaternion; "trap-handled-elsewhere" on another one),
// "after\t<x>\t<y>\t<z>\t<w>" (hexadecimal floats).
//
//===----------------------------------------------------------------------------===//
#include "tests/cases/AssertHostOptions.h"
#include "tests/platform/Paths.h"
#include "tests/programs/AssertHostHooks.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {
int g_nReply = BSU_REPORT_CONTINUE;
// Set on the thread that runs the quaternion: a trap is meant for that thread alone.
thread_local bool t_bRunsQuat = false;
} // namespace

namespace NAssertHost {

EBSUReport ScriptedReport(const char *szExpression, const char *szMessage, const char *szFile,
                          int nLine) {
  std::printf("report\t%s\t%s\t%s\t%d\n", szExpression, szMessage, szFile, nLine);
  return static_cast<EBSUReport>(g_nReply);
}

void CrashHandlerReset() {
  std::printf("reset-crash-handler\n");
}

const char *TrapLine() {
  return t_bRunsQuat ? "trap-handled\n" : "trap-handled-elsewhere\n";
}

} // namespace NAssertHost

int main(int argc, char **argv) {
  const auto options = NTestCases::ParseAssertHostOptions("assert-host", argc, argv);
  if (!options)
    return 2;
  NAssertHost::PrepareOutput();
  g_nReply = options->nReply;
  if (options->bTrapHandler)
    NAssertHost::CatchTraps();
  try {
    auto pLibrary = NModuleLoader::CModuleLibrary::Open(NPlatformTest::ModuleLibraryPath());
    std::printf("loaded\n");
    if (options->bLoadOnly)
      return 0;
    // A process that a failed check ends runs no exit handler.
    std::atexit([] { std::printf("exit-handler\n"); });
    NAssertHost::TakeTheReportersPlace(*pLibrary);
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
