//===- tests/platform/Unix/ProbeRun.cpp - editor-module-probe, run by posix_spawn ---===//
#include "tests/platform/ProbeRun.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/MemoryCounters.h"
#include "tools/loader/EntryNames.h"

namespace NPlatformTest {

// Runs the probe with its path as argv[0] and `args` after it. The description follows bExited: a
// normal end gives "exited with status 1", for example, and any other end names the signal. The
// numeric status is copied in both cases, so look at bExited before relying on it.
SProbeRun RunProbe(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {PROBE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  const NTestSupport::SChildResult result = NTestSupport::RunChild(argv);
  return {result.bExited, result.nExitStatus,
          result.bExited ? "exited with status " + std::to_string(result.nExitStatus)
                         : "died of signal " + std::to_string(result.nSignal),
          result.out, result.err};
}

std::string ModuleLibraryPath() {
  return EDITOR_MODULE_LIBRARY_PATH;
}

std::string ExampleTypesPath() {
  return EXAMPLE_TYPES_PATH;
}

std::string OddNamesProviderPath() {
  return ODD_NAMES_PROVIDER_PATH;
}

std::string BrokenModulePath(const char *szFault) {
  // The fixtures share one folder, taken from the faultless build's path up to and including its
  // last slash: "/b/libA.so" with fault "F" gives "/b/libBrokenModule_F.so". Without a slash, npos
  // + 1 wraps to 0 and the folder is empty.
  const std::string none = BROKEN_MODULE_NONE_PATH;
  return none.substr(0, none.rfind('/') + 1) + "libBrokenModule_" + szFault + ".so";
}

std::vector<SPreloadFixture> PreloadFixtures() {
#if defined(__GNUC__) && !defined(__clang__)
  // The mangled name of s_nLoads inside LoadCount(), so renaming either one in ProviderState.cpp
  // changes this text. Clang defines __GNUC__ too, hence the second test above.
  const char *const szStaysMapped = "_ZZ9LoadCountvE8s_nLoads"; // g++ makes it unique.
#else
  const char *const szStaysMapped = "DF_1_NODELETE";
#endif
  // The keys in each fixture's last field are names from PlatformCheckNames(); an empty field
  // names no check.
  return {{"BuiltByTheRules", EXAMPLE_TYPES_PATH, {}},
          // Default visibility, and state in an inline function (tests/programs/ProviderState.cpp).
          {"BuiltWithoutTheRules",
           PLAIN_PROVIDER_PATH,
           {{"exports",
             {"symbols of the package's types' inline code", "typeinfo for CObjectBase",
              "-fvisibility=hidden"}},
            {"unload", {"still mapped after the last close", szStaysMapped}}}},
          {"CheckCopyNotBoundToItself",
           INTERPOSABLE_PROVIDER_PATH,
           {{"own-flag", {NModuleLoader::ANGLE_AXIS_CHECK_IGNORE.szMangled, "-Bsymbolic"}}}}};
}

std::vector<std::string> PlatformCheckNames() {
  return {"entries", "exports", "objects", "unload", "allocation", "own-flag", "preloads"};
}

bool IsSanitizedBuild() {
  return NTestSupport::IsSanitizedBuild();
}

} // namespace NPlatformTest
