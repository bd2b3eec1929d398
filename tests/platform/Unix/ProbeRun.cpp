//===- tests/platform/Unix/ProbeRun.cpp - editor-module-probe, run by posix_spawn ---===//
#include "tests/platform/ProbeRun.h"

#include "tests/platform/ChildProcess.h"
#include "tests/support/MemoryCounters.h"
#include "tools/loader/EntryNames.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

namespace NPlatformTest {

namespace {

// The mark in the environment of every process of one run, which its processes inherit, whatever
// session or process group they move to.
std::string RunMark() {
  static int s_nRuns = 0;
  return "EDITOR_PROBE_TEST_RUN=" + std::to_string(::getpid()) + "." + std::to_string(++s_nRuns);
}

// What the file at `path` holds; empty if it cannot be read, as the files of a process that is
// gone cannot.
std::string ReadAll(const std::string &path) {
  std::string bytes;
  const int nFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char chunk[4096];
  for (ssize_t nRead = 0; nFd >= 0 && (nRead = ::read(nFd, chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<std::size_t>(nRead));
  if (nFd >= 0)
    ::close(nFd);
  return bytes;
}

// Ends every process whose environment holds `mark`, and names them.
std::vector<std::string> EndMarked(const std::string &mark) {
  std::vector<std::string> ended;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string id = entry.path().filename();
    if (id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string bytes = ReadAll(entry.path() / "environ");
    if (bytes.find(std::string(1, '\0') + mark + '\0') == std::string::npos &&
        !bytes.starts_with(mark + '\0'))
      continue;
    const std::string name = ReadAll(entry.path() / "comm");
    ::kill(std::stoi(id), SIGKILL);
    ended.push_back(id + " (" + name.substr(0, name.find('\n')) + ")");
  }
  return ended;
}

} // namespace

SProbeRun RunProbe(const std::vector<std::string> &args, bool bOwnSession) {
  std::vector<std::string> argv = {PROBE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string mark = RunMark();
  const NPlatformTest::SChildResult result = NPlatformTest::RunChild(argv, {bOwnSession, {mark}});
  return {result.bExited,
          result.nExitStatus,
          result.bExited ? "exited with status " + std::to_string(result.nExitStatus)
                         : "died of signal " + std::to_string(result.nSignal),
          result.out,
          result.err,
          EndMarked(mark)};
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
  const char *const szStaysMapped = "_ZZ9LoadCountvE8s_nLoads"; // g++ makes it unique.
#else
  const char *const szStaysMapped = "DF_1_NODELETE";
#endif
  return {{"BuiltByTheRules", ExampleTypesPath(), {}},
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
  return {"entries",  "exports",  "objects", "unload",   "allocation",
          "own-flag", "preloads", "threads", "processes"};
}

bool IsSanitizedBuild() {
  return NTestSupport::IsSanitizedBuild();
}

} // namespace NPlatformTest
