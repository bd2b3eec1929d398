//===- tests/ProbeUnixTest.cpp - editor-module-probe on Linux, as a user runs it --===//
//
// What only the Linux probe has: the broken libraries as ELF shows them, arguments of arbitrary
// bytes, a full disk, and the bash completion. tests/ProbeTest.cpp checks the cases.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ProbeRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProbeBrokenLibraryTest.h"
#include "tools/loader/EntryNames.h"
#include "tools/loader/HookCalls.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace NPlatformTest {
namespace {

using nlohmann::json;
using testing::HasSubstr;

TEST(ProbeTest, KeysOfArbitraryBytesAreEscapedInBothReports) {
  const std::vector<std::string> args = {"--preload", ODD_NAMES_PROVIDER_PATH, "--key", "\xff",
                                         EDITOR_MODULE_LIBRARY_PATH};
  std::vector<std::string> jsonArgs = args;
  jsonArgs.insert(jsonArgs.begin(), "--json");
  const SProbeRun result = RunProbe(jsonArgs);
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  const json report = json::parse(result.out);
  ASSERT_EQ(report["keys"].size(), 1u);
  const json &invalidKey = report["keys"][0];
  EXPECT_EQ(invalidKey["key"], "\xef\xbf\xbd");
  EXPECT_EQ(invalidKey["keyHex"], "ff");
  EXPECT_EQ(invalidKey["types"][0]["name"], "CUnderAKeyThatIsNotUtf8");

  EXPECT_THAT(RunProbe(args).out, HasSubstr(R"(types under "\xff": 1)"));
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
  const NTestSupport::SChildResult result = NTestSupport::RunChild(argv);
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  std::vector<std::string> completions;
  for (std::size_t nAt = 0; nAt < result.out.size(); nAt = result.out.find('\n', nAt) + 1)
    completions.push_back(result.out.substr(nAt, result.out.find('\n', nAt) - nAt));
  EXPECT_THAT(completions, testing::UnorderedElementsAreArray(GetParam().completions));
}

// `prefix` followed by each hook's name, in slot order.
std::vector<std::string> EveryHookAfter(const std::string &prefix) {
  std::vector<std::string> words;
  for (const NModuleLoader::SHookCall &hook : NModuleLoader::HOOK_CALLS)
    words.push_back(prefix + hook.szName);
  return words;
}

// The named orders and every hook, as the first item of --hooks.
std::vector<std::string> EveryHookOrder() {
  std::vector<std::string> words = {"lifecycle", "slots", "reverse", "none"};
  for (const std::string &hook : EveryHookAfter(""))
    words.push_back(hook);
  return words;
}

INSTANTIATE_TEST_SUITE_P(
    Words, ProbeCompletionTest,
    testing::Values(
        SCompletionCase{"Option", {"--che"}, {"--check"}},
        SCompletionCase{"OptionsFromHelp", {"--l"}, {"--list-checks", "--linger"}},
        SCompletionCase{"CheckNames", {"--check", ""}, PlatformCheckNames()},
        SCompletionCase{"CheckNameAfterEquals", {"--check", "=", "ow"}, {"own-flag"}},
        SCompletionCase{"HookOrder", {"--hooks", "li"}, {"lifecycle"}},
        SCompletionCase{"EveryHookOrder", {"--hooks", ""}, EveryHookOrder()},
        SCompletionCase{"HookAfterAComma",
                        {"--hooks", "ModuleStartup,ModuleC"},
                        {"ModuleStartup,ModuleCreate", "ModuleStartup,ModuleCreateControls"}},
        SCompletionCase{"HooksAfterCommasAndEquals",
                        {"--hooks", "=", "ModuleCreate,ModuleStartup,"},
                        EveryHookAfter("ModuleCreate,ModuleStartup,")},
        SCompletionCase{"Library", {EDITOR_SOURCE_DIR "/READ"}, {EDITOR_SOURCE_DIR "/README.md"}}),
    [](const auto &info) { return info.param.szName; });

TEST(ProbeTest, TheManualPageHasExamplesAndCrossReferences) {
  // The build tree lays the page out as an installation does: share/man/man1 beside bin.
  const std::filesystem::path page = std::filesystem::path(PROBE_PATH).parent_path().parent_path() /
                                     "share" / "man" / "man1" / "editor-module-probe.1";
  std::ifstream stream(page);
  ASSERT_TRUE(stream) << "no manual page at " << page;
  const std::string text{std::istreambuf_iterator<char>(stream), {}};
  for (const char *szSection : {"\n.SH SYNOPSIS\n", "\n.SH EXAMPLES\n", "\n.SH \"SEE ALSO\"\n"})
    EXPECT_THAT(text, HasSubstr(szSection)) << page << " lacks the section " << szSection;
  EXPECT_THAT(text, HasSubstr("\\-\\-key Units \\-\\-key Buildings"))
      << "the examples repeat --key, as the probe takes it";
}

const NModuleLoader::SEntryName &ELSEWHERE_ENTRY = NModuleLoader::GET_EDITOR_MODULE_REGISTRATOR;

const std::string LONG_PATH = "/" + std::string(5000, 'a') + ".so";

#if defined(__GNUC__) && !defined(__clang__)
const char *const STAYS_MAPPED_CAUSE = "_ZZ8UseCountvE7s_nUses"; // g++ makes it unique.
#else
const char *const STAYS_MAPPED_CAUSE = "DF_1_NODELETE";
#endif

} // namespace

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
        SBrokenCase{
            "NullWriteAtLoad",
            {BROKEN_MODULE_LOAD_SEGV_PATH},
            6,
            {"load: the library crashed: killed by signal 11 (SIGSEGV", "before any stage ended"},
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
                    {"objects", "threads", "processes"}},
        SBrokenCase{"AbortInAHook",
                    {"--hooks", "slots", BROKEN_MODULE_HOOK_ABORT_PATH},
                    6,
                    {"hook ModuleCreateControls: the library crashed: killed by signal 6 (SIGABRT",
                     "after hook ModuleDestroy"},
                    "hook ModuleCreateControls",
                    "hook ModuleDestroy",
                    {"objects", "threads", "processes"}},
        SBrokenCase{"ExitInAHook",
                    {BROKEN_MODULE_HOOK_EXIT_PATH},
                    6,
                    {"hook ModulePostCreateControls: the library ended the process with status 3",
                     "after hook ModuleCreateControls"},
                    "hook ModulePostCreateControls",
                    "hook ModuleCreateControls",
                    {"objects", "threads", "processes"}},
        SBrokenCase{"HangInAHook",
                    {"--timeout", "1", BROKEN_MODULE_HOOK_HANG_PATH},
                    6,
                    {"hook ModuleCreate: the library hung: no answer within 1 s"},
                    "hook ModuleCreate",
                    "hook ModuleStartup",
                    {"objects", "threads", "processes"},
                    {"hung"}},
        SBrokenCase{"BreakpointInAHook",
                    {BROKEN_MODULE_HOOK_BREAK_PATH},
                    6,
                    {"hook ModulePostCreateMainFrame: the library crashed: killed by signal 5 "
                     "(SIGTRAP",
                     "after hook ModulePostCreateControls"},
                    "hook ModulePostCreateMainFrame",
                    "hook ModulePostCreateControls",
                    {"objects", "threads", "processes"}},
        SBrokenCase{"ExceptionOutOfAHook",
                    {BROKEN_MODULE_HOOK_THROW_PATH},
                    6,
                    {"hook ModuleDestroyControls: the library crashed: threw a C++ exception that "
                     "nothing caught: ModuleDestroyControls gave up",
                     "after hook ModulePreDestroyControls"},
                    "hook ModuleDestroyControls",
                    "hook ModulePreDestroyControls",
                    {"objects", "threads", "processes"},
                    {"ModuleDestroyControls gave up"}},
        SBrokenCase{"AbortAtUnload",
                    {"--unload", BROKEN_MODULE_UNLOAD_ABORT_PATH},
                    6,
                    {"unload: the library crashed: killed by signal 6 (SIGABRT",
                     "after hook ModuleShutdown"},
                    "unload",
                    "hook ModuleShutdown",
                    {"unload", "threads", "processes"}},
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
        SBrokenCase{
            "EntryInADependency",
            {BROKEN_MODULE_ENTRY_ELSEWHERE_PATH},
            5,
            {"1 of the checks failed: entries", ELSEWHERE_ENTRY.szMangled, BROKEN_MODULE_NONE_PATH},
            "",
            "hook ModuleShutdown",
            {"entries"},
            {std::string("the entry ") + ELSEWHERE_ENTRY.szDeclaration + " (" +
             ELSEWHERE_ENTRY.szMangled +
             ") is defined in " BROKEN_MODULE_NONE_PATH
             ", a library it depends on, not in the library itself"}},
        SBrokenCase{"ProviderAsModuleLibrary",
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
        SBrokenCase{"TextNamedLikeALibrary",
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
        SBrokenCase{"BareNameNotFound",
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
                    {"preload /nonexistent/libTypes.so: no such file"},
                    "preload /nonexistent/libTypes.so",
                    "bind",
                    {}}),
    [](const auto &info) { return info.param.szName; });

} // namespace NPlatformTest
