//===- tests/windows/probe/ProbeDllTest.cpp - editor-module-probe.exe on module DLLs ===//
//
// What only the Windows probe has: the module DLL loaded by names that are not ASCII or lack an
// extension, a closed pipe, ExitProcess at load, and a library that opens the probe to end it.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ProbeRun.h"
#include "tests/platform/Windows/BesideProgram.h"
#include "tools/loader/SharedLibrary.h"
#include "tools/loader/Windows/WideText.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

using nlohmann::json;

// A copy of the module DLL beside the program, under a name that the loader could get wrong.
struct SNameCase {
  const char *szName;
  const char *szFile;

  friend void PrintTo(const SNameCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

class ProbeDllNameTest : public testing::TestWithParam<SNameCase> {};

TEST_P(ProbeDllNameTest, TheModuleDllIsLoadedAndReportedByTheNameItWasGiven) {
  const std::string path = BesideProgram(GetParam().szFile);
  const SProbeRun result = RunProbe({"--json", "--unload", path});
  ASSERT_EQ(result.nExitStatus, 0) << result.err;
  const json report = json::parse(result.out);
  EXPECT_EQ(report["library"], path);
  EXPECT_EQ(report["unloaded"], true) << "found loaded, and then gone, by its name";
  for (const json &check : report["checks"])
    EXPECT_EQ(check["passed"], true) << check["name"] << ": " << check["detail"];
}

INSTANTIATE_TEST_SUITE_P(Names, ProbeDllNameTest,
                         testing::Values(
                             // UTF-16 for the system, UTF-8 in the report.
                             SNameCase{"NotAscii", NON_ASCII_MODULE_NAME},
                             // Not the name with ".dll" added.
                             SNameCase{"WithoutAnExtension", UNSUFFIXED_MODULE_NAME}),
                         [](const auto &info) { return info.param.szName; });

// What --unload and the unload check ask of the loader, for a name that it would add ".dll" to.
TEST(ProbeDllTest, ADllNamedWithoutAnExtensionIsFoundLoadedByThatName) {
  const std::string path = BesideProgram(UNSUFFIXED_MODULE_NAME);
  void *const pHandle = NModuleLoader::OpenSharedLibrary(path);
  EXPECT_TRUE(NModuleLoader::IsLoaded(path)) << "not found by the name it was loaded by";
  NModuleLoader::CloseSharedLibrary(pHandle);
  EXPECT_FALSE(NModuleLoader::IsLoaded(path)) << "still found after the last FreeLibrary";
}

// Runs the probe with its standard output on `hOutput` and standard error on NUL, and returns
// its exit code.
DWORD RunProbeWritingTo(HANDLE hOutput) {
  // CreateProcessW takes UTF-16, while the test's paths are UTF-8.
  const std::wstring program = NModuleLoader::ToUtf16(BesideProgram("editor-module-probe.exe"));
  // Not const, because CreateProcessW may write into the buffer of its command line. The program
  // comes first, as its own argv[0], and both paths are quoted since a space in a folder's name
  // would otherwise split them.
  std::wstring commandLine =
      NModuleLoader::QuotedArgument(program) + L" --check entries " +
      NModuleLoader::QuotedArgument(NModuleLoader::ToUtf16(ModuleLibraryPath()));
  // TRUE marks the handle opened with these attributes as inheritable. Without it the probe would
  // be given a handle value that means nothing in its own process.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE hNull =
      ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag CreateProcessW ignores the handles set below. The standard input stays null
  // from the zeroed structure, so the probe gets none.
  startup.dwFlags = STARTF_USESTDHANDLES;
  // The caller must pass an inheritable handle and keeps ownership of it: this function closes
  // only the handles it opens itself.
  startup.hStdOutput = hOutput;
  startup.hStdError = hNull;
  PROCESS_INFORMATION process{};
  // The TRUE lets the probe inherit handles, and it covers every inheritable handle of this
  // process, not only the two named in startup. A caller must therefore close beforehand whatever
  // the probe must not hold.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    // Not an ASSERT, since those return without a value and this function has one to give. The 0
    // returned next differs from the 7 its caller expects, so that check fails too.
    ADD_FAILURE() << "cannot start the probe: error " << ::GetLastError();
    return 0;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  // Read only after the wait above, when the process has ended. Asked earlier, the system would
  // answer STILL_ACTIVE (259) in place of the exit code.
  DWORD nExitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &nExitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(hNull);
  return nExitCode;
}

// Windows has no SIGPIPE to end a process that writes to a pipe without a reader: the write just
// fails, and the probe must notice that itself and turn it into its exit code.
TEST(ProbeDllTest, AReportThatCannotBeWrittenFailsTheRun) {
  HANDLE hRead = nullptr;
  HANDLE hWrite = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Both ends are created inheritable, so the read end has to be closed before the probe starts.
  // Otherwise the probe would inherit it, the pipe would still have a reader, and the write would
  // succeed.
  ASSERT_TRUE(::CreatePipe(&hRead, &hWrite, &inherit, 0));
  ::CloseHandle(hRead);
  EXPECT_EQ(RunProbeWritingTo(hWrite), 7u) << "a closed pipe";
  ::CloseHandle(hWrite);
}

TEST(ProbeDllTest, AnExitProcessIsReportedAsAnExitWithTheLibrarysWordsAsItsOutput) {
  const SProbeRun result = RunProbe({"--json", BrokenModulePath("ENDS_PROCESS")});
  EXPECT_EQ(result.nExitStatus, 6) << result.err;
  EXPECT_EQ(result.err, "editor-module-probe: load: the library ended the process with status 4, "
                        "before any stage ended\n");
  const json report = json::parse(result.out);
  ASSERT_EQ(report["output"].size(), 1u) << report;
  EXPECT_EQ(report["output"][0]["stage"], "load");
  EXPECT_EQ(report["output"][0]["output"], "EndsProcessAtLoad: cannot start in this process\n");
}

// Ended by a library, the probe would end with the status the library chose, 0 here, and
// without the rest of its report.
TEST(ProbeDllTest, ALibraryCannotEndTheProbe) {
  const SProbeRun result = RunProbe({"--json", BrokenModulePath("ENDS_THE_PROBE")});
  EXPECT_EQ(result.nExitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  json report;
  ASSERT_NO_THROW(report = json::parse(result.out)) << "the report was cut short:\n" << result.out;
  EXPECT_EQ(report["checks"].size(), PlatformCheckNames().size()) << "the run was cut short";
  ASSERT_EQ(report["output"].size(), 1u) << report;
  EXPECT_EQ(report["output"][0]["output"],
            "EndsTheProbeAtLoad: cannot open the probe to end it: error " +
                std::to_string(ERROR_ACCESS_DENIED) + "\n");
}

} // namespace

} // namespace NPlatformTest
