//===- tests/programs/Unix/AssertHostHooks.cpp - The reporter's place, by interposition ===//
//
// The executable exports the reporter and the crash-handler reset (ENABLE_EXPORTS): the dynamic
// linker binds the module library's calls to them, ahead of the host support library's.
//
//===----------------------------------------------------------------------------===//
#include "tests/programs/AssertHostHooks.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

EBSUReport NBSU::ReportAssert(const char *szExpression, const char *szMessage, const char *szFile,
                              int nLine) {
  return NAssertHost::ScriptedReport(szExpression, szMessage, szFile, nLine);
}

void ResetCrashHandler() {
  NAssertHost::CrashHandlerReset();
}

namespace NAssertHost {

namespace {
// Returning from the handler resumes after the int3 that raised SIGTRAP.
void OnTrap(int) {
  const char *const szLine = TrapLine();
  [[maybe_unused]] const ssize_t nWritten = ::write(STDOUT_FILENO, szLine, std::strlen(szLine));
}
} // namespace

void PrepareOutput() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void CatchTraps() {
  std::signal(SIGTRAP, &OnTrap);
}

void TakeTheReportersPlace(const NModuleLoader::CModuleLibrary &) {
  // The exported definitions above have it already.
}

} // namespace NAssertHost
