//===- tests/ProbeUnixTest.cpp - editor-module-probe on Linux, as a user runs it --===//
//
// What only the Linux probe has: arguments of arbitrary bytes, a full disk, the bash completion
// and the manual page.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ChildProcess.h"
#include "tests/platform/ProbeRun.h"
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

// Starts the real probe and bash as child processes and judges them by exit status, by the text
// they print and by the JSON report. Tests that read the reports go through RunProbe, while
// RunProbeWritingTo spawns the probe itself, because there standard output has to be a descriptor
// that cannot be written. The completion cases and the broken-library cases are tables: each row
// names its arguments and what must come back, and its name becomes the last part of the test's
// name. The paths in capitals come from the build, so the probe and the libraries have to be built
// first.
extern char **environ;

namespace NPlatformTest {
namespace {

using nlohmann::json;
using testing::HasSubstr;

// The same arguments run twice, once with --json and once for the text report. The key is the
// single byte 0xff, which can occur nowhere in UTF-8, so neither report can print it as it stands.
TEST(ProbeTest, KeysOfArbitraryBytesAreEscapedInBothReports) {
  const std::vector<std::string> args = {"--preload", ODD_NAMES_PROVIDER_PATH, "--key", "\xff",
                                         EDITOR_MODULE_LIBRARY_PATH};
  // A copy, because args has to stay without --json for the text report at the end.
  std::vector<std::string> jsonArgs = args;
  jsonArgs.insert(jsonArgs.begin(), "--json");
  const SProbeRun result = RunProbe(jsonArgs);
  // Stops here if the probe failed: parsing an empty or partial report would throw and hide the
  // error text.
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  const json report = json::parse(result.out);
  ASSERT_EQ(report["keys"].size(), 1u);
  const json &invalidKey = report["keys"][0];
  // These three bytes are U+FFFD, the replacement character, in UTF-8. A JSON string cannot hold a
  // lone 0xff, so many different invalid keys would look alike here; keyHex is what keeps them
  // apart, with ff for this one.
  EXPECT_EQ(invalidKey["key"], "\xef\xbf\xbd");
  EXPECT_EQ(invalidKey["keyHex"], "ff");
  EXPECT_EQ(invalidKey["types"][0]["name"], "CUnderAKeyThatIsNotUtf8");

  // In the raw string the backslash is an ordinary character, so the text report must contain the
  // four characters \xff and not the byte itself.
  EXPECT_THAT(RunProbe(args).out, HasSubstr(R"(types under "\xff": 1)"));
}

// Runs the probe on the module library with standard output on `nFd`, and returns its exit
// status, or -1 if a signal ended it.
int RunProbeWritingTo(int nFd) {
  // The actions run in the child, in the order they were added, so the test's own standard output
  // and error are left alone.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard output does not inherit close-on-exec, so it survives the exec
  // although both callers open their descriptors with O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, nFd, STDOUT_FILENO);
  // Only the exit status is looked at, so the error text is dropped.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {PROBE_PATH, "--check", "entries", EDITOR_MODULE_LIBRARY_PATH};
  std::vector<char *> argv;
  // By reference, because argv has to point into the strings that args owns; pointers into loop
  // copies would dangle by the time of the spawn.
  for (std::string &arg : args)
    argv.push_back(arg.data());
  // The exec interface finds the end of the arguments by this null pointer, not by a count.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, with 0 for success. EXPECT rather than ASSERT,
  // since a fatal assertion can only be used in a function that returns void.
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  // The exit status means something only after a normal exit. A probe that died of SIGPIPE gives
  // -1 here and so cannot pass for one that returned 7.
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

TEST(ProbeTest, AReportThatCannotBeWrittenFailsTheRun) {
  // Opening /dev/full succeeds, and each write to it then fails with ENOSPC, which gives a full
  // disk without filling one.
  const int nFull = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(nFull, 0);
  EXPECT_EQ(RunProbeWritingTo(nFull), 7) << "a full disk";
  close(nFull);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Has to come before the spawn: with no read end left open, a write fails with EPIPE and raises
  // SIGPIPE, whose default action ends the process. The probe must outlive that signal to report
  // status 7.
  close(fds[0]);
  EXPECT_EQ(RunProbeWritingTo(fds[1]), 7) << "a closed pipe, which must not kill the probe";
  close(fds[1]);
}

// The bash completion, run as bash runs it: the words so far, the last one being completed.
struct SCompletionCase {
  // Also the last part of the test's name, so it has to be unique in the table and may hold only
  // letters, digits and underscores.
  const char *szName;
  // The words after the command name. An empty last word means that completion was asked for
  // before anything was typed.
  std::vector<std::string> words;
  // Compared without regard to order, but each completion must come exactly as often as it is
  // listed.
  std::vector<std::string> completions;

  // googletest finds this by argument-dependent lookup and prints the short name in its messages
  // instead of the contents of the struct.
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
  const NPlatformTest::SChildResult result = NPlatformTest::RunChild(argv);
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

// The newlines around each heading make it match a whole line of the page source. In that source a
// literal minus sign is written \-, which is why the options are searched for with backslashes.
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

} // namespace
} // namespace NPlatformTest
