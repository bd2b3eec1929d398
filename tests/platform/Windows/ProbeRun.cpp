//===- tests/platform/Windows/ProbeRun.cpp - editor-module-probe.exe, run by CreateProcessW ===//
#include "tests/platform/ProbeRun.h"

#include "tests/windows/support/ChildProcess.h"
#include "tests/windows/support/ModuleDll.h"

namespace NPlatformTest {

// Windows has neither sessions nor process groups that a library could signal: `bOwnSession`
// has nothing to keep from the test.
SProbeRun RunProbe(const std::vector<std::string> &args, bool) {
  const NWindowsTest::SChildRun run =
      NWindowsTest::RunChild("editor-module-probe.exe", args, false);
  // An exception that ends a process leaves its code, an NTSTATUS error, as the exit code.
  const bool bExited = (run.nExitCode & 0xC0000000) != 0xC0000000;
  return {bExited,
          static_cast<int>(run.nExitCode),
          (bExited ? "exited with status " : "ended by exception ") + std::to_string(run.nExitCode),
          run.out,
          run.err,
          run.leftBehind};
}

std::string OddNamesProviderPath() {
  return NWindowsTest::BesideProgram("OddNamesProvider.dll");
}

std::string BrokenModulePath(const char *szFault) {
  return NWindowsTest::BesideProgram((std::string("BrokenModule_") + szFault + ".dll").c_str());
}

std::vector<SPreloadFixture> PreloadFixtures() {
  return {{"BuiltByTheRules", ExampleTypesPath(), {}},
          // Alone in a folder: it binds the module DLL that is loaded, as in an editor's folder
          // of providers.
          {"AloneInAFolder", NWindowsTest::BesideProgram("provider-alone\\ExampleTypes.dll"), {}},
          // Every definition exported; MemoryLib not linked, the runtime's operators linked in.
          {"BuiltWithoutTheRules",
           NWindowsTest::BesideProgram("ExampleTypes_PLAIN.dll"),
           {{"exports",
             {"symbols of the package's types' inline code", "typeinfo for CObjectBase",
              "--exclude-all-symbols"}},
            {"allocation", {"imports no operator new from the memory library"}}}}};
}

std::vector<std::string> PlatformCheckNames() {
  return {"entries",    "exports",  "runtime",  "objects", "unload",
          "allocation", "own-flag", "preloads", "threads", "processes"};
}

bool IsSanitizedBuild() {
  return false;
}

} // namespace NPlatformTest
