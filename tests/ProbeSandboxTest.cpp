//===- tests/ProbeSandboxTest.cpp - editor-module-probe --sandbox, on both platforms -===//
//
// The probe is run as a user runs it, with and without --sandbox; one source for both
// platforms. What the sandbox holds back on Linux alone lies in ProbeSandboxUnixTest.cpp:
// Windows has no namespaces, and Wine 8 enforces none of the limits the probe asks of Windows
// (see docs/sandbox.md).
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ProbeRun.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

using nlohmann::json;
using testing::HasSubstr;

// The pids in `text` made alike: they differ from run to run.
std::string WithoutPids(const std::string &text) {
  return std::regex_replace(text, std::regex("[0-9]{2,}"), "N");
}

struct SVerdictCase {
  const char *szName;
  std::vector<std::string> args;
};

class ProbeSandboxVerdictTest : public testing::TestWithParam<SVerdictCase> {};

// What the sandbox changes of a report: that it says so, and nothing else.
TEST_P(ProbeSandboxVerdictTest, TheSandboxChangesNoVerdict) {
  std::vector<std::string> args = {"--json", "--timeout", "2"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  std::vector<std::string> sandboxedArgs = args;
  sandboxedArgs.insert(sandboxedArgs.begin(), "--sandbox");
  const SProbeRun plain = RunProbe(args, true);
  const SProbeRun sandboxed = RunProbe(sandboxedArgs, true);
  json plainReport;
  json sandboxedReport;
  ASSERT_NO_THROW(plainReport = json::parse(plain.out)) << plain.out << plain.err;
  ASSERT_NO_THROW(sandboxedReport = json::parse(sandboxed.out)) << sandboxed.out << sandboxed.err;
  EXPECT_EQ(plainReport["sandboxed"], false);
  EXPECT_EQ(sandboxedReport["sandboxed"], true);
  EXPECT_EQ(sandboxed.nExitStatus, plain.nExitStatus) << sandboxed.err;
  for (json *pReport : {&plainReport, &sandboxedReport})
    pReport->erase("sandboxed");
  EXPECT_EQ(WithoutPids(sandboxedReport.dump(1)), WithoutPids(plainReport.dump(1)));
  EXPECT_EQ(WithoutPids(sandboxed.err), WithoutPids(plain.err));
  EXPECT_THAT(sandboxed.leftBehind, testing::IsEmpty());
}

std::vector<SVerdictCase> VerdictCases() {
  std::vector<SVerdictCase> cases = {
      {"GoodModuleWithExampleProvider",
       {"--preload", ExampleTypesPath(), "--key", "Units", "--unload", ModuleLibraryPath()}}};
  // On Windows, where each run is slow under Wine, a few; and none that reaches out of its
  // process (starts one, ends its parent), which Windows' sandbox refuses where the system
  // enforces the job's limit and the token's integrity.
#if defined(_WIN32)
  const char *const FAULTS[] = {"NONE", "HOOK_SEGV", "HOOK_ABORT", "HOOK_EXIT", "THREAD_LEFT"};
#else
  const char *const FAULTS[] = {"NONE",          "LOAD_ABORT",  "HOOK_SEGV",    "HOOK_ABORT",
                                "HOOK_EXIT",     "HOOK_THROW",  "THREAD_LEFT",  "THREAD_FAULT",
                                "PROCESS_LEFT",  "DAEMON",      "FORK_RETURNS", "SIGNALS_PARENT",
                                "SIGNALS_GROUP", "CLOSES_FILES"};
#endif
  for (const char *szFault : FAULTS)
    cases.push_back({szFault, {BrokenModulePath(szFault)}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Libraries, ProbeSandboxVerdictTest, testing::ValuesIn(VerdictCases()),
                         [](const testing::TestParamInfo<SVerdictCase> &info) {
                           return info.param.szName;
                         });

TEST(ProbeSandboxTest, TheGoodModuleLibraryPassesEveryCheckInTheSandbox) {
  const SProbeRun result = RunProbe({"--sandbox", "--json", "--preload", ExampleTypesPath(),
                                     "--key", "Units", "--unload", ModuleLibraryPath()});
  ASSERT_EQ(result.nExitStatus, 0) << result.out << result.err;
  const json report = json::parse(result.out);
  EXPECT_EQ(report["sandboxed"], true);
  ASSERT_EQ(report["checks"].size(), PlatformCheckNames().size());
  for (const json &check : report["checks"])
    EXPECT_EQ(check["passed"], true) << check;
}

TEST(ProbeSandboxTest, ListChecksSaysWhetherTheChecksRunSandboxed) {
  for (const bool bSandbox : {false, true}) {
    std::vector<std::string> args = {"--list-checks", "--json"};
    if (bSandbox)
      args.push_back("--sandbox");
    const SProbeRun result = RunProbe(args);
    ASSERT_EQ(result.nExitStatus, 0) << result.err;
    EXPECT_EQ(json::parse(result.out)["sandboxed"], bSandbox) << result.out;
  }
  const SProbeRun text = RunProbe({"--list-checks", "--sandbox"});
#if defined(_WIN32)
  const char *const SANDBOX = "a job that starts no process and reaches no window, clipboard or "
                              "desktop setting outside it; a restricted token at low integrity";
#else
  const char *const SANDBOX = "own user, PID, network, mount and IPC namespaces; files read-only "
                              "but /tmp and /dev/shm; the caller's home, /home, /root, /run and "
                              "XDG_RUNTIME_DIR hidden; no capability";
#endif
  EXPECT_THAT(text.out, testing::EndsWith(std::string("\nsandboxed: ") + SANDBOX + "\n"));
}

TEST(ProbeSandboxTest, TheSandboxAndTheProbesOwnProcessExcludeEachOther) {
  const SProbeRun result = RunProbe({"--sandbox", "--in-process", ModuleLibraryPath()});
  EXPECT_EQ(result.nExitStatus, 2);
  EXPECT_THAT(result.err, HasSubstr("--sandbox and --in-process exclude each other"));
}

} // namespace
} // namespace NPlatformTest
