//===- tests/platform/Windows/ProbeRun.cpp - editor-module-probe.exe, run by CreateProcessW ===//
#include "tests/platform/ProbeRun.h"

#include "tests/platform/ChildProcess.h"
#include "tests/platform/Windows/BesideProgram.h"

namespace NPlatformTest {

// Windows has neither sessions nor process groups that a library could signal: `bOwnSession`
// has nothing to keep from the test.
SProbeRun RunProbe(const std::vector<std::string> &args, bool) {
  std::vector<std::string> argv = {BesideProgram("editor-module-probe.exe")};
  argv.insert(argv.end(), args.begin(), args.end());
  const SChildResult run = RunChild(argv);
  return {run.bExited,
          run.nExitStatus,
          (run.bExited ? "exited with status " : "ended by exception ") +
              std::to_string(static_cast<unsigned long>(run.nExitStatus)),
          run.out,
          run.err,
          run.leftBehind};
}

std::string OddNamesProviderPath() {
  return BesideProgram("OddNamesProvider.dll");
}

std::string BrokenModulePath(const char *szFault) {
  return BesideProgram((std::string("BrokenModule_") + szFault + ".dll").c_str());
}

std::vector<SPreloadFixture> PreloadFixtures() {
  return {{"BuiltByTheRules", ExampleTypesPath(), {}},
          // Alone in a folder: it binds the module DLL that is loaded, as in an editor's folder
          // of providers.
          {"AloneInAFolder", BesideProgram("provider-alone\\ExampleTypes.dll"), {}},
          // Every definition exported; MemoryLib not linked, the runtime's operators linked in.
          {"BuiltWithoutTheRules",
           BesideProgram("ExampleTypes_PLAIN.dll"),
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
