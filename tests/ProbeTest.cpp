//===- tests/ProbeTest.cpp - editor-module-probe, run as a user would ------------===//
#include "tests/support/ChildProcess.h"
#include "tests/support/MemoryCounters.h"
#include "tools/loader/EntryNames.h"
#include "tools/loader/HookCalls.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace NTestSupport {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;

SChildResult RunProbe(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {PROBE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv);
}

// The probe on the module library with the example provider, under all three of its keys.
std::vector<std::string> ExampleArgs(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--preload", EXAMPLE_TYPES_PATH, "--key", "Units",
                                   "--key",     "Buildings",        "--key", "Decorations",
                                   "--unload"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(EDITOR_MODULE_LIBRARY_PATH);
  return args;
}

json ParseReport(const SChildResult &result) {
  EXPECT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  try {
    return json::parse(result.out);
  } catch (const json::exception &error) {
    ADD_FAILURE() << "the report is not JSON: " << error.what() << "\n" << result.out;
    return json::object();
  }
}

// The order in which an editor calls the hooks, the probe's default, as slots.
const std::vector<std::size_t> LIFECYCLE = {0, 2, 4, 5, 8, 6, 7, 3, 1};

const std::vector<const char *> CHECK_NAMES = {"entries",    "objects",  "unload",
                                               "allocation", "own-flag", "preloads"};

std::vector<std::string> HookNames(std::vector<std::size_t> slots) {
  std::vector<std::string> names;
  for (std::size_t nSlot : slots)
    names.push_back(NModuleLoader::HOOK_CALLS[nSlot].szName);
  return names;
}

TEST(ProbeTest, TheTextReportShowsBindingsHooksTypesAndTheUnload) {
  const SChildResult result = RunProbe(ExampleArgs());
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const NModuleLoader::SEntryName *pEntry : NModuleLoader::ALL_ENTRIES)
    EXPECT_THAT(result.out, HasSubstr(std::string("  ") + pEntry->szMangled + "  "));
  std::size_t nPrevious = 0;
  for (const std::string &hook : HookNames(LIFECYCLE)) {
    const std::size_t nAt = result.out.find("  " + hook + ": returned\n");
    ASSERT_NE(nAt, std::string::npos) << hook << " was not called";
    EXPECT_GT(nAt, nPrevious) << hook << " out of lifecycle order";
    nPrevious = nAt;
  }
  EXPECT_THAT(result.out, HasSubstr("types under \"Units\": 3\n"
                                    "  \"CTank\"  factory\n"
                                    "  \"CInfantry\"  factory\n"
                                    "  \"CUnitBase\"  null factory\n"));
  EXPECT_THAT(result.out, HasSubstr("types under \"Decorations\": 1\n  \"CTree\"  factory\n"));
  EXPECT_THAT(result.out, HasSubstr("unloaded: the module library was unmapped\n"));
  for (const char *szCheck : CHECK_NAMES)
    EXPECT_THAT(result.out, HasSubstr(std::string("  ") + szCheck + ": passed: "));
}

class ProbeJsonTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ProbeJsonTest, TheJsonReportHoldsTheSameFacts) {
  std::vector<std::string> extra = GetParam();
  extra.push_back("--json");
  const json report = ParseReport(RunProbe(ExampleArgs(extra)));
  EXPECT_EQ(report["library"], EDITOR_MODULE_LIBRARY_PATH);
  EXPECT_EQ(report["preloaded"], json::array({EXAMPLE_TYPES_PATH}));
  ASSERT_EQ(report["bindings"].size(), NModuleLoader::ALL_ENTRIES.size());
  for (std::size_t i = 0; i < NModuleLoader::ALL_ENTRIES.size(); ++i)
    EXPECT_EQ(report["bindings"][i]["symbol"], NModuleLoader::ALL_ENTRIES[i]->szMangled);
  EXPECT_EQ(report["hooks"], json(HookNames(LIFECYCLE)));

  ASSERT_EQ(report["keys"].size(), 3u);
  const json &units = report["keys"][0];
  EXPECT_EQ(units["key"], "Units");
  EXPECT_EQ(units["types"], json::parse(R"([{"name": "CTank", "factory": true},
                                            {"name": "CInfantry", "factory": true},
                                            {"name": "CUnitBase", "factory": false}])"));
  EXPECT_EQ(report["keys"][1]["types"].size(), 2u);
  EXPECT_EQ(report["unloaded"], true);
  EXPECT_FALSE(report.contains("error")) << report["error"];
  EXPECT_EQ(report["stages"].back(), "unload");
  ASSERT_EQ(report["checks"].size(), CHECK_NAMES.size());
  for (std::size_t i = 0; i < CHECK_NAMES.size(); ++i) {
    EXPECT_EQ(report["checks"][i]["name"], CHECK_NAMES[i]);
    EXPECT_EQ(report["checks"][i]["passed"], true) << report["checks"][i]["detail"];
  }
}

INSTANTIATE_TEST_SUITE_P(Isolation, ProbeJsonTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--in-process"}),
                         [](const auto &info) {
                           return info.param.empty() ? "InChildProcesses" : "InProcess";
                         });

TEST(ProbeTest, OptionsTakeTheirValueAfterAnEqualsSignAndOperandsFollowADoubleDash) {
  const json report =
      ParseReport(RunProbe({"--json", "--key=Units", "--hooks=none", "--check=entries",
                            "--preload=" EXAMPLE_TYPES_PATH, "--", EDITOR_MODULE_LIBRARY_PATH}));
  ASSERT_EQ(report["keys"].size(), 1u);
  EXPECT_EQ(report["keys"][0]["types"].size(), 3u);
  EXPECT_EQ(report["hooks"], json::array());
  ASSERT_EQ(report["checks"].size(), 1u) << "--check runs the checks named, and only those";
  EXPECT_EQ(report["checks"][0]["name"], "entries");
}

TEST(ProbeTest, ListChecksNamesEveryCheck) {
  const SChildResult result = RunProbe({"--list-checks"});
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  std::vector<std::string> names;
  for (std::size_t nAt = 0; nAt < result.out.size(); nAt = result.out.find('\n', nAt) + 1)
    names.push_back(result.out.substr(nAt, result.out.find(' ', nAt) - nAt));
  EXPECT_THAT(names, testing::ElementsAreArray(CHECK_NAMES));
}

// Runs the probe on the module library with standard output on `nFd`, and returns its exit
// status, or -1 if a signal ended it.
int RunProbeWritingTo(int nFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, nFd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {PROBE_PATH, "--check", "entries", EDITOR_MODULE_LIBRARY_PATH};
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

TEST(ProbeTest, AReportThatCannotBeWrittenFailsTheRun) {
  const int nFull = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(nFull, 0);
  EXPECT_EQ(RunProbeWritingTo(nFull), 7) << "a full disk";
  close(nFull);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  EXPECT_EQ(RunProbeWritingTo(fds[1]), 7) << "a closed pipe, which must not kill the probe";
  close(fds[1]);
}

TEST(ProbeTest, WithoutUnloadNothingIsSaidAboutIt) {
  const SChildResult result = RunProbe({"--hooks", "none", EDITOR_MODULE_LIBRARY_PATH});
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_THAT(result.out, testing::Not(HasSubstr("unloaded")));
  EXPECT_EQ(ParseReport(RunProbe({"--json", EDITOR_MODULE_LIBRARY_PATH}))["unloaded"], nullptr);
}

struct SHookOrderCase {
  const char *szName;
  const char *szOrder;
  std::vector<std::size_t> slots;

  friend void PrintTo(const SHookOrderCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeHookOrderTest : public testing::TestWithParam<SHookOrderCase> {};

TEST_P(ProbeHookOrderTest, CallsTheHooksInTheOrderAskedFor) {
  const json report =
      ParseReport(RunProbe({"--json", "--hooks", GetParam().szOrder, EDITOR_MODULE_LIBRARY_PATH}));
  EXPECT_EQ(report["hooks"], json(HookNames(GetParam().slots)));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ProbeHookOrderTest,
    testing::Values(SHookOrderCase{"Slots", "slots", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                    SHookOrderCase{"Reverse", "reverse", {8, 7, 6, 5, 4, 3, 2, 1, 0}},
                    SHookOrderCase{"None", "none", {}},
                    SHookOrderCase{"Named", "ModuleCreate,ModuleStartup,ModuleCreate", {2, 0, 2}}),
    [](const auto &info) { return info.param.szName; });

TEST(ProbeTest, NamesOfArbitraryBytesAreEscapedInBothReports) {
  const std::vector<std::string> args = {
      "--preload", ODD_NAMES_PROVIDER_PATH,   "--key", "Odd", "--key",
      "\xff",      EDITOR_MODULE_LIBRARY_PATH};
  std::vector<std::string> jsonArgs = args;
  jsonArgs.insert(jsonArgs.begin(), "--json");
  const json report = ParseReport(RunProbe(jsonArgs));
  ASSERT_EQ(report["keys"].size(), 2u);
  const json &odd = report["keys"][0]["types"];
  ASSERT_EQ(odd.size(), 5u);
  EXPECT_EQ(odd[0]["name"], R"(say "hi"\)");
  EXPECT_EQ(odd[1]["name"], "tab\tnew\nline\x01");
  EXPECT_EQ(odd[2]["name"], "caf\xc3\xa9");
  EXPECT_FALSE(odd[2].contains("nameHex")) << "well-formed UTF-8 needs no hexadecimal copy";
  EXPECT_EQ(odd[3]["name"], "bad\xef\xbf\xbd\xef\xbf\xbd") << "each stray byte becomes U+FFFD";
  EXPECT_EQ(odd[3]["nameHex"], "626164fffe");
  EXPECT_EQ(odd[4]["name"], std::string("nul\0byte", 8));
  const json &invalidKey = report["keys"][1];
  EXPECT_EQ(invalidKey["key"], "\xef\xbf\xbd");
  EXPECT_EQ(invalidKey["keyHex"], "ff");
  EXPECT_EQ(invalidKey["types"][0]["name"], "CUnderAKeyThatIsNotUtf8");

  const SChildResult text = RunProbe(args);
  EXPECT_THAT(text.out, HasSubstr(R"(  "say \x22hi\x22\x5c"  null factory)"));
  EXPECT_THAT(text.out, HasSubstr(R"(  "bad\xff\xfe"  null factory)"));
  EXPECT_THAT(text.out, HasSubstr(R"(types under "\xff": 1)"));
}

TEST(ProbeTest, HelpDescribesEveryOptionAndTheExitStatuses) {
  const SChildResult result = RunProbe({"--help"});
  EXPECT_EQ(result.nExitStatus, 0);
  for (const char *szText : {"--preload", "--hooks", "--key", "--json", "--unload", "-h,--help",
                             "--version", "--timeout", "--check", "--list-checks", "--in-process",
                             "lifecycle", "Exit status", "crashed or hung", "U+FFFD", "bare name"})
    EXPECT_THAT(result.out, HasSubstr(szText));
}

TEST(ProbeTest, VersionIsThePackagesOnOneLine) {
  const SChildResult result = RunProbe({"--version"});
  EXPECT_EQ(result.nExitStatus, 0);
  EXPECT_EQ(result.out, "editor-module-probe " EDITOR_MODULE_RTS_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

// Bad command lines: one line on standard error, a documented status, and nothing on standard
// output but, if --json was asked for, a JSON object with the error.
struct SErrorCase {
  const char *szName;
  std::vector<std::string> args;
  int nExitStatus;
  std::vector<std::string> messageParts;

  friend void PrintTo(const SErrorCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeErrorTest : public testing::TestWithParam<SErrorCase> {};

TEST_P(ProbeErrorTest, FailsWithOneClearLineAndItsStatus) {
  const SErrorCase &c = GetParam();
  const SChildResult result = RunProbe(c.args);
  ASSERT_TRUE(result.bExited) << "the probe died of signal " << result.nSignal;
  EXPECT_EQ(result.nExitStatus, c.nExitStatus) << result.err;
  if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end()) {
    json report;
    ASSERT_NO_THROW(report = json::parse(result.out)) << "not one JSON object:\n" << result.out;
    EXPECT_EQ(report["error"]["status"], c.nExitStatus);
    EXPECT_EQ(report["error"]["stage"], nullptr) << "no stage ran";
  } else {
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_THAT(result.err, testing::StartsWith("editor-module-probe: "));
  for (const std::string &part : c.messageParts)
    EXPECT_THAT(result.err, HasSubstr(part));
}

INSTANTIATE_TEST_SUITE_P(
    BadInputs, ProbeErrorTest,
    testing::Values(
        SErrorCase{"UnknownOption", {"--frobnicate", "x.so"}, 2, {"unknown option --frobnicate"}},
        SErrorCase{"EmptyPath", {"--", ""}, 2, {"an empty path names no library"}},
        SErrorCase{"UnknownCheck", {"--check", "nope", "x.so"}, 2, {"--check", "nope"}},
        SErrorCase{"TimeLimitOutOfRange", {"--timeout=0", "x.so"}, 2, {"--timeout"}},
        SErrorCase{"NoLibrary", {"--json"}, 2, {"no LIBRARY"}},
        SErrorCase{"UnknownOptionInJson",
                   {"--json", "--frobnicate", "x.so"},
                   2,
                   {"unknown option --frobnicate"}},
        SErrorCase{"TwoLibraries", {"a.so", "b.so"}, 2, {"more than one LIBRARY"}},
        SErrorCase{"OptionWithoutValue", {"x.so", "--key"}, 2, {"--key", "missing"}},
        SErrorCase{"UnknownHook", {"--hooks", "ModuleStartup,Nope", "x.so"}, 2, {"\"Nope\""}}),
    [](const auto &info) { return info.param.szName; });

// The bash completion, run as bash runs it: the words so far, the last one being completed.
struct SCompletionCase {
  const char *szName;
  std::vector<std::string> words;
  std::vector<std::string> completions;

  friend void PrintTo(const SCompletionCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeCompletionTest : public testing::TestWithParam<SCompletionCase> {};

TEST_P(ProbeCompletionTest, OffersWhatTheProbeAccepts) {
  const char *const szScript = R"(source "$1" || exit 1
COMP_WORDS=("$2" "${@:3}")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_editor_module_probe
printf '%s\n' "${COMPREPLY[@]}")";
  std::vector<std::string> argv = {"/bin/bash",           "-c",      szScript, "bash",
                                   PROBE_COMPLETION_PATH, PROBE_PATH};
  argv.insert(argv.end(), GetParam().words.begin(), GetParam().words.end());
  const SChildResult result = RunChild(argv);
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  std::vector<std::string> completions;
  for (std::size_t nAt = 0; nAt < result.out.size(); nAt = result.out.find('\n', nAt) + 1)
    completions.push_back(result.out.substr(nAt, result.out.find('\n', nAt) - nAt));
  EXPECT_THAT(completions, testing::UnorderedElementsAreArray(GetParam().completions));
}

INSTANTIATE_TEST_SUITE_P(
    Words, ProbeCompletionTest,
    testing::Values(
        SCompletionCase{"Option", {"--che"}, {"--check"}},
        SCompletionCase{"OptionsFromHelp", {"--l"}, {"--list-checks"}},
        SCompletionCase{"CheckNames",
                        {"--check", ""},
                        {"entries", "objects", "unload", "allocation", "own-flag", "preloads"}},
        SCompletionCase{"CheckNameAfterEquals", {"--check", "=", "ow"}, {"own-flag"}},
        SCompletionCase{"HookOrder", {"--hooks", "li"}, {"lifecycle"}},
        SCompletionCase{"Library", {EDITOR_SOURCE_DIR "/READ"}, {EDITOR_SOURCE_DIR "/README.md"}}),
    [](const auto &info) { return info.param.szName; });

// Libraries that are wrong, and inputs that are not libraries: the probe survives each, in both
// forms, and says what failed.
struct SBrokenCase {
  const char *szName;
  std::vector<std::string> args;
  int nExitStatus;
  std::vector<std::string> errorParts;       // Parts of the line on standard error.
  std::string failedStage;                   // The stage named by "error", if one failed.
  std::string lastStage;                     // The last stage that ended, if any did.
  std::set<std::string> failedChecks;        // Every other check ran and passed.
  std::vector<std::string> detailParts = {}; // Parts of the first failed check's detail.
  bool bUnderSanitizers = true;              // False where their allocator hides the fault.

  friend void PrintTo(const SBrokenCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeBrokenLibraryTest : public testing::TestWithParam<SBrokenCase> {
protected:
  SChildResult Run(bool bJson) const {
    std::vector<std::string> args = GetParam().args;
    if (bJson)
      args.insert(args.begin(), "--json");
    const SChildResult result = RunProbe(args);
    EXPECT_TRUE(result.bExited) << "the probe died of signal " << result.nSignal;
    EXPECT_EQ(result.nExitStatus, GetParam().nExitStatus) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_THAT(result.err, testing::StartsWith("editor-module-probe: "));
    for (const std::string &part : GetParam().errorParts)
      EXPECT_THAT(result.err, HasSubstr(part));
    return result;
  }
};

TEST_P(ProbeBrokenLibraryTest, TheJsonReportNamesTheFailedStageAndTheChecks) {
  const SBrokenCase &c = GetParam();
  if (!c.bUnderSanitizers && IsSanitizedBuild())
    GTEST_SKIP() << "the sanitizers' allocator replaces the one this case is about";
  const SChildResult result = Run(true);
  json report;
  ASSERT_NO_THROW(report = json::parse(result.out)) << "not one JSON object:\n" << result.out;
  if (c.failedStage.empty()) {
    EXPECT_FALSE(report.contains("error")) << report["error"];
  } else {
    ASSERT_TRUE(report.contains("error")) << result.out;
    EXPECT_EQ(report["error"]["stage"], c.failedStage);
    EXPECT_EQ(report["error"]["status"], c.nExitStatus);
  }
  if (c.lastStage.empty()) {
    EXPECT_EQ(report["stages"], json::array());
  } else {
    EXPECT_EQ(report["stages"].back(), c.lastStage) << report["stages"];
  }
  std::set<std::string> failed;
  std::string firstDetail;
  for (const json &check : report["checks"]) {
    if (check["passed"] == true)
      continue;
    failed.insert(check["name"].get<std::string>());
    if (firstDetail.empty())
      firstDetail = check["detail"];
  }
  EXPECT_EQ(failed, c.failedChecks) << report["checks"];
  for (const std::string &part : c.detailParts)
    EXPECT_THAT(firstDetail, HasSubstr(part));
}

TEST_P(ProbeBrokenLibraryTest, TheTextReportKeepsTheLinesBeforeTheFailure) {
  const SBrokenCase &c = GetParam();
  if (!c.bUnderSanitizers && IsSanitizedBuild())
    GTEST_SKIP() << "the sanitizers' allocator replaces the one this case is about";
  const SChildResult result = Run(false);
  if (c.lastStage.starts_with("hook ")) {
    EXPECT_THAT(result.out, HasSubstr("  " + c.lastStage.substr(5) + ": returned\n"));
  }
  if (c.failedStage.starts_with("hook ")) {
    EXPECT_THAT(result.out, testing::Not(HasSubstr("  " + c.failedStage.substr(5) + ": returned")));
  }
  if (c.lastStage.empty()) {
    EXPECT_THAT(result.out, testing::StartsWith("failed: ")) << "nothing else ended";
  }
  if (!c.failedStage.empty()) {
    const std::string message = result.err.substr(std::string("editor-module-probe: ").size());
    EXPECT_THAT(result.out, HasSubstr("failed: " + message)) << "the report says what stopped it";
  }
  for (const std::string &check : c.failedChecks)
    EXPECT_THAT(result.out, HasSubstr("  " + check + ": FAILED: "));
  if (c.failedChecks.contains("preloads")) {
    EXPECT_THAT(result.out,
                testing::ContainsRegex("types under \"Units\": 0 \\(the preloaded "
                                       "providers record theirs into [^ ]*"
                                       "libEditorModuleRTS.so, not into this library\\)"))
        << "an empty key is not all there is to say";
  }
}

const std::string LONG_PATH = "/" + std::string(5000, 'a') + ".so";

#if defined(__GNUC__) && !defined(__clang__)
const char *const STAYS_MAPPED_CAUSE = "_ZZ8UseCountvE7s_nUses"; // g++ makes it unique.
#else
const char *const STAYS_MAPPED_CAUSE = "DF_1_NODELETE";
#endif

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeBrokenLibraryTest,
    testing::Values(
        SBrokenCase{"NullModule",
                    {"--key", "K", BROKEN_MODULE_NULL_MODULE_PATH},
                    5,
                    {"GetEditorModule0 returned null"},
                    "GetEditorModule0",
                    "bind",
                    {"objects"}},
        SBrokenCase{"NullRegistrator",
                    {"--key", "K", BROKEN_MODULE_NULL_REGISTRATOR_PATH},
                    5,
                    {"GetEditorModuleRegistrator returned null"},
                    "GetEditorModuleRegistrator",
                    "hook ModuleShutdown",
                    {"objects", "unload"}},
        SBrokenCase{"UnstableModule",
                    {BROKEN_MODULE_UNSTABLE_MODULE_PATH},
                    5,
                    {"1 of the checks failed: objects", "another object"},
                    "",
                    "hook ModuleShutdown",
                    {"objects"}},
        SBrokenCase{"AbortAtLoad",
                    {BROKEN_MODULE_LOAD_ABORT_PATH},
                    6,
                    {"load: the library crashed", "SIGABRT", "before any stage ended"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"NullWriteInAHook",
                    {BROKEN_MODULE_HOOK_SEGV_PATH},
                    6,
                    {"hook ModuleCreate: the library crashed: killed by signal 11 (SIGSEGV",
                     "after hook ModuleStartup"},
                    "hook ModuleCreate",
                    "hook ModuleStartup",
                    {"objects"}},
        SBrokenCase{"AbortInAHook",
                    {"--hooks", "slots", BROKEN_MODULE_HOOK_ABORT_PATH},
                    6,
                    {"hook ModuleCreateControls: the library crashed: killed by signal 6 (SIGABRT",
                     "after hook ModuleDestroy"},
                    "hook ModuleCreateControls",
                    "hook ModuleDestroy",
                    {"objects"}},
        SBrokenCase{"ExitInAHook",
                    {BROKEN_MODULE_HOOK_EXIT_PATH},
                    6,
                    {"hook ModulePostCreateControls: the library crashed: exited with status 3"},
                    "hook ModulePostCreateControls",
                    "hook ModuleCreateControls",
                    {"objects"}},
        SBrokenCase{"HangInAHook",
                    {"--timeout", "1", BROKEN_MODULE_HOOK_HANG_PATH},
                    6,
                    {"hook ModuleCreate: the library hung: no answer within 1 s"},
                    "hook ModuleCreate",
                    "hook ModuleStartup",
                    {"objects"},
                    {"hung"}},
        SBrokenCase{"AbortAtUnload",
                    {"--unload", BROKEN_MODULE_UNLOAD_ABORT_PATH},
                    6,
                    {"unload: the library crashed: killed by signal 6 (SIGABRT",
                     "after hook ModuleShutdown"},
                    "unload",
                    "hook ModuleShutdown",
                    {"unload"}},
        SBrokenCase{"InterposableFlag",
                    {BROKEN_MODULE_INTERPOSABLE_PATH},
                    5,
                    {"own-flag", "-Bsymbolic"},
                    "",
                    "hook ModuleShutdown",
                    {"own-flag"},
                    {"_ZZN5CQuat13FromAngleAxisEffffbE7bIgnore"}},
        SBrokenCase{"RuntimeAllocator",
                    {BROKEN_MODULE_RUNTIME_ALLOCATOR_PATH},
                    5,
                    {"allocation", "_Znwm is bound to", "not to the memory library"},
                    "",
                    "hook ModuleShutdown",
                    {"allocation"},
                    {"libstdc++"},
                    false},
        SBrokenCase{"StaysMapped",
                    {"--unload", BROKEN_MODULE_STAYS_MAPPED_PATH},
                    4,
                    {"still mapped after unloading"},
                    "",
                    "unload",
                    {"unload"},
                    {"still mapped after the last close", STAYS_MAPPED_CAUSE}},
        SBrokenCase{"ProviderGivenAsTheModuleLibrary",
                    {EXAMPLE_TYPES_PATH},
                    3,
                    {"defines none of the entries of a module library itself",
                     "libEditorModuleRTS.so", "--preload"},
                    "bind",
                    "load",
                    {}},
        SBrokenCase{"ProviderOfAnotherCopy",
                    {"--preload", EXAMPLE_TYPES_PATH, "--key", "Units", BROKEN_MODULE_NONE_PATH},
                    5,
                    {"preloads", "another copy of the module library"},
                    "",
                    "key \"Units\"",
                    {"preloads"},
                    {"libExampleTypes.so records its types into", "libEditorModuleRTS.so"}},
        SBrokenCase{"TextFileNamedLikeALibrary",
                    {TEXT_LIBRARY_PATH},
                    1,
                    {"not a loadable library", "invalid ELF header"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"Directory",
                    {EDITOR_SOURCE_DIR "/tests"},
                    1,
                    {"tests: is a directory"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"MissingFile",
                    {"/nonexistent/libNothing.so"},
                    1,
                    {"/nonexistent/libNothing.so: no such file"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"PathThroughAFile",
                    {EDITOR_SOURCE_DIR "/README.md/libA.so"},
                    1,
                    {"not a directory"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"NameTooLong", {LONG_PATH}, 1, {"name too long"}, "load", "", {}},
        SBrokenCase{"BareNameTheLoaderDoesNotFind",
                    {"libNoSuchLibrary.so"},
                    1,
                    {"not found by the loader's search", "libNoSuchLibrary.so"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"LibraryWithoutEntries",
                    {"libm.so.6"},
                    3,
                    {"lacks the entry IEditorModule* GetEditorModule0() (_Z16GetEditorModule0v)",
                     "and 12 more"},
                    "bind",
                    "load",
                    {}},
        SBrokenCase{"MissingPreload",
                    {"--preload", "/nonexistent/libTypes.so", EDITOR_MODULE_LIBRARY_PATH},
                    1,
                    {"/nonexistent/libTypes.so: no such file"},
                    "preload /nonexistent/libTypes.so",
                    "bind",
                    {}}),
    [](const auto &info) { return info.param.szName; });

} // namespace
} // namespace NTestSupport
