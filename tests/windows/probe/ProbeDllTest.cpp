//===- tests/windows/probe/ProbeDllTest.cpp - editor-module-probe.exe on module DLLs ===//
//
// What only the Windows probe has: the broken DLLs as Windows tells their faults (exceptions,
// the system's messages, the runtime DLLs, what a reload leaves), names that are not ASCII, and
// a closed pipe. tests/ProbeTest.cpp checks the cases.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ProbeRun.h"
#include "tests/support/ProbeBrokenLibraryTest.h"
#include "tests/windows/support/ModuleDll.h"
#include "tests/windows/support/MsvcEntryNames.h"
#include "tools/loader/SharedLibrary.h"
#include "tools/loader/Windows/WideText.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

using nlohmann::json;
using NWindowsTest::BesideProgram;

// What the system says of `nError`, as FormatMessage words it, without the line break.
std::string SystemText(DWORD nError) {
  char text[512] = "";
  const DWORD nLength = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, nError, 0, text, sizeof text, nullptr);
  std::string message(text, nLength);
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
    message.pop_back();
  return message + " (error " + std::to_string(nError) + ")";
}

std::string Dll(const char *szFault) {
  return BesideProgram((std::string("BrokenModule_") + szFault + ".dll").c_str());
}

const std::string MSVC_GET_EDITOR_MODULE0 = NWindowsTest::MSVC_GET_EDITOR_MODULE0.szMsvc;
// The example provider alone in a folder, without the module DLL it imports from; nor does the
// current folder, which the loader searches too, hold one: the tests run in their own.
const std::string PROVIDER_ALONE = BesideProgram("provider-alone\\ExampleTypes.dll");
const NWindowsTest::SMsvcEntry &FORWARDED_ENTRY = NWindowsTest::MSVC_GET_EDITOR_MODULE_REGISTRATOR;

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
  const std::wstring program = NModuleLoader::ToUtf16(BesideProgram("editor-module-probe.exe"));
  std::wstring commandLine =
      NModuleLoader::QuotedArgument(program) + L" --check entries " +
      NModuleLoader::QuotedArgument(NModuleLoader::ToUtf16(ModuleLibraryPath()));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE hNull =
      ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = hOutput;
  startup.hStdError = hNull;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start the probe: error " << ::GetLastError();
    return 0;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD nExitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &nExitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(hNull);
  return nExitCode;
}

TEST(ProbeDllTest, AReportThatCannotBeWrittenFailsTheRun) {
  HANDLE hRead = nullptr;
  HANDLE hWrite = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  ASSERT_TRUE(::CreatePipe(&hRead, &hWrite, &inherit, 0));
  ::CloseHandle(hRead);
  EXPECT_EQ(RunProbeWritingTo(hWrite), 7u) << "a closed pipe";
  ::CloseHandle(hWrite);
}

TEST(ProbeDllTest, AnExitProcessIsReportedAsAnExitWithTheLibrarysWordsAsItsOutput) {
  const SProbeRun result = RunProbe({"--json", Dll("ENDS_PROCESS")});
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
  const SProbeRun result = RunProbe({"--json", Dll("ENDS_THE_PROBE")});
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

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeBrokenLibraryTest,
    testing::Values(
        SBrokenCase{"NullModule",
                    {"--key", "K", Dll("NULL_MODULE")},
                    5,
                    {"GetEditorModule0 returned null"},
                    "GetEditorModule0",
                    "bind",
                    {"objects"}},
        SBrokenCase{"NullRegistrator",
                    {"--key", "K", Dll("NULL_REGISTRATOR")},
                    5,
                    {"GetEditorModuleRegistrator returned null"},
                    "GetEditorModuleRegistrator",
                    "hook ModuleShutdown",
                    {"objects", "unload"}},
        SBrokenCase{"UnstableModule",
                    {Dll("UNSTABLE_MODULE")},
                    5,
                    {"1 of the checks failed: objects", "another object"},
                    "",
                    "hook ModuleShutdown",
                    {"objects"}},
        SBrokenCase{
            "AbortAtLoad",
            {Dll("LOAD_ABORT")},
            6,
            {"load: the library crashed: abort() was called (SIGABRT)", "before any stage ended"},
            "load",
            "",
            {}},
        SBrokenCase{"NullWriteAtLoad",
                    {Dll("LOAD_SEGV")},
                    6,
                    {"load: the library crashed: exception EXCEPTION_ACCESS_VIOLATION (0xC0000005) "
                     "in BrokenModule_LOAD_SEGV.dll: a write to address 0x0",
                     "before any stage ended"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"NullWriteInAHook",
                    {Dll("HOOK_SEGV")},
                    6,
                    {"hook ModuleCreate: the library crashed: exception EXCEPTION_ACCESS_VIOLATION "
                     "(0xC0000005) in BrokenModule_HOOK_SEGV.dll: a write to address 0x0",
                     "after hook ModuleStartup"},
                    "hook ModuleCreate",
                    "hook ModuleStartup",
                    {"objects", "threads", "processes"},
                    {"the library crashed: exception EXCEPTION_ACCESS_VIOLATION (0xC0000005)"}},
        SBrokenCase{"AbortInAHook",
                    {"--hooks", "slots", Dll("HOOK_ABORT")},
                    6,
                    {"hook ModuleCreateControls: the library crashed: abort() was called (SIGABRT)",
                     "after hook ModuleDestroy"},
                    "hook ModuleCreateControls",
                    "hook ModuleDestroy",
                    {"objects", "threads", "processes"},
                    {"abort()"}},
        SBrokenCase{"ExitInAHook",
                    {Dll("HOOK_EXIT")},
                    6,
                    {"hook ModulePostCreateControls: the library ended the process with status 3",
                     "after hook ModuleCreateControls"},
                    "hook ModulePostCreateControls",
                    "hook ModuleCreateControls",
                    {"objects", "threads", "processes"}},
        SBrokenCase{"ExitProcessAtLoad",
                    {Dll("ENDS_PROCESS")},
                    6,
                    {"load: the library ended the process with status 4", "before any stage ended"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"HangInAHook",
                    {"--timeout", "1", Dll("HOOK_HANG")},
                    6,
                    {"hook ModuleCreate: the library hung: no answer within 1 s"},
                    "hook ModuleCreate",
                    "hook ModuleStartup",
                    {"objects", "threads", "processes"},
                    {"hung"}},
        SBrokenCase{"BreakpointInAHook",
                    {Dll("HOOK_BREAK")},
                    6,
                    {"hook ModulePostCreateMainFrame: the library crashed: exception "
                     "EXCEPTION_BREAKPOINT (0x80000003)",
                     "after hook ModulePostCreateControls"},
                    "hook ModulePostCreateMainFrame",
                    "hook ModulePostCreateControls",
                    {"objects", "threads", "processes"}},
        SBrokenCase{"ExceptionOutOfAHook",
                    {Dll("HOOK_THROW")},
                    6,
                    {"hook ModuleDestroyControls: the library crashed: threw a C++ exception that "
                     "nothing caught: ModuleDestroyControls gave up",
                     "after hook ModulePreDestroyControls"},
                    "hook ModuleDestroyControls",
                    "hook ModulePreDestroyControls",
                    {"objects", "threads", "processes"},
                    {"ModuleDestroyControls gave up"}},
        SBrokenCase{"AbortAtUnload",
                    {"--unload", Dll("UNLOAD_ABORT")},
                    6,
                    {"unload: the library crashed: abort() was called (SIGABRT)",
                     "after hook ModuleShutdown"},
                    "unload",
                    "hook ModuleShutdown",
                    {"unload", "threads", "processes"}},
        SBrokenCase{"RuntimeAllocator",
                    {Dll("RUNTIME_ALLOCATOR")},
                    5,
                    {"allocation", "imports no operator new from the memory library"},
                    "",
                    "hook ModuleShutdown",
                    {"allocation"},
                    {"the C++ runtime's linked into it"}},
        SBrokenCase{"RuntimeDlls",
                    {BesideProgram("dynamic-runtime\\BrokenModule_DYNAMIC_RUNTIME.dll")},
                    5,
                    {"runtime", "needs MinGW's runtime"},
                    "",
                    "hook ModuleShutdown",
                    // Each reload also loads and unloads the runtime DLLs, which keep what their
                    // start-up took.
                    {"runtime", "unload"},
                    {"BrokenModule_DYNAMIC_RUNTIME.dll needs MinGW's runtime, libstdc++-6.dll, "
                     "libgcc_s_seh-1.dll, libwinpthread-1.dll",
                     "link it with -static"}},
        SBrokenCase{"LeavesMemoryAtEachReload",
                    {Dll("NO_RUNTIME_RELEASE")},
                    5,
                    {"unload", "each reload leaves memory behind"},
                    "",
                    "hook ModuleShutdown",
                    {"unload"},
                    {"the heaps' bytes in use grew by"}},
        SBrokenCase{"StaysLoaded",
                    {"--unload", Dll("PINNED")},
                    4,
                    {"still mapped after unloading"},
                    "",
                    "unload",
                    {"unload"},
                    {"still in the process after FreeLibrary of the last load"}},
        SBrokenCase{
            "WithoutTheMsvcNames",
            {Dll("NO_MSVC_NAMES")},
            3,
            {"lacks the entry IEditorModule* GetEditorModule0() (" + MSVC_GET_EDITOR_MODULE0 + ")",
             "and 12 more"},
            "bind",
            "load",
            {}},
        SBrokenCase{"NeedsADllThatIsNotThere",
                    {Dll("NEEDS_ABSENT_DLL")},
                    1,
                    {"not a loadable library: " + Dll("NEEDS_ABSENT_DLL") + ": " +
                         SystemText(ERROR_MOD_NOT_FOUND),
                     "it needs AbsentDll.dll, which cannot be found"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"EntryForwardedToAnotherDll",
                    {Dll("ENTRY_ELSEWHERE")},
                    5,
                    {"1 of the checks failed: entries", FORWARDED_ENTRY.szMsvc, Dll("NONE")},
                    "",
                    "hook ModuleShutdown",
                    {"entries"},
                    {std::string("the entry ") + FORWARDED_ENTRY.pEntry->szDeclaration + " (" +
                     FORWARDED_ENTRY.szMsvc + ") is forwarded by its exports to " + Dll("NONE") +
                     ", which defines it, not defined in the DLL itself"}},
        SBrokenCase{"ProviderAsModuleLibrary",
                    {ExampleTypesPath()},
                    3,
                    {"defines none of the entries of a module library itself",
                     "reaches them through " + ModuleLibraryPath(), "--preload"},
                    "bind",
                    "load",
                    {}},
        SBrokenCase{"ProviderOfAnotherCopy",
                    {"--preload", ExampleTypesPath(), "--key", "Units", Dll("NONE")},
                    5,
                    {"preloads", "another copy of the module library"},
                    "",
                    "key \"Units\"",
                    {"preloads"},
                    {"ExampleTypes.dll records its types into " + ModuleLibraryPath()}},
        SBrokenCase{"TextFileNamedLikeADll",
                    {BesideProgram(TEXT_DLL_NAME)},
                    1,
                    {"not a loadable library: " + BesideProgram(TEXT_DLL_NAME) + ": ",
                     "(error " + std::to_string(ERROR_BAD_EXE_FORMAT) + ")"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"TextFileWithoutAnExtension",
                    {BesideProgram(TEXT_NAME)},
                    1,
                    {"not a loadable library: " + BesideProgram(TEXT_NAME) + ": ",
                     "(error " + std::to_string(ERROR_BAD_EXE_FORMAT) + ")"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"ProviderAloneInAFolder",
                    {PROVIDER_ALONE},
                    1,
                    {"not a loadable library: " + PROVIDER_ALONE + ": " +
                     SystemText(ERROR_MOD_NOT_FOUND) +
                     ": it needs EditorModuleRTS.dll, which cannot be found"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"PreloadAloneInAFolder",
                    {"--preload", PROVIDER_ALONE, Dll("NONE")},
                    1,
                    {"not a loadable library: " + PROVIDER_ALONE + ": " +
                     SystemText(ERROR_MOD_NOT_FOUND) +
                     ": it needs EditorModuleRTS.dll, which cannot be found"},
                    "preload " + PROVIDER_ALONE,
                    "bind",
                    {}},
        SBrokenCase{"Directory",
                    {BesideProgram("dynamic-runtime")},
                    1,
                    {"dynamic-runtime: is a directory"},
                    "load",
                    "",
                    {}},
        SBrokenCase{"MissingFile",
                    {BesideProgram("NoSuchModule.dll")},
                    1,
                    {BesideProgram("NoSuchModule.dll") + ": " + SystemText(ERROR_FILE_NOT_FOUND)},
                    "load",
                    "",
                    {}},
        SBrokenCase{
            "MissingFolder",
            {BesideProgram("NoSuchFolder\\Module.dll")},
            1,
            {BesideProgram("NoSuchFolder\\Module.dll") + ": " + SystemText(ERROR_PATH_NOT_FOUND)},
            "load",
            "",
            {}},
        SBrokenCase{
            "MissingFileNamedInUnicode",
            {BesideProgram("Modul-\xc3\xa4-\xe6\xa8\xa1\xe5\x9d\x97.dll")},
            1,
            {"Modul-\xc3\xa4-\xe6\xa8\xa1\xe5\x9d\x97.dll: " + SystemText(ERROR_FILE_NOT_FOUND)},
            "load",
            "",
            {}},
        SBrokenCase{"BareNameNotFound",
                    {"NoSuchLibrary.dll"},
                    1,
                    {"not found by the loader's search: NoSuchLibrary.dll: " +
                     SystemText(ERROR_MOD_NOT_FOUND)},
                    "load",
                    "",
                    {}},
        SBrokenCase{
            "BareNameWithoutAnExtension",
            {"kernel32"},
            1,
            {"not found by the loader's search: kernel32: " + SystemText(ERROR_MOD_NOT_FOUND)},
            "load",
            "",
            {}},
        SBrokenCase{
            "LibraryWithoutEntries",
            {"kernel32.dll"},
            3,
            {"lacks the entry IEditorModule* GetEditorModule0() (" + MSVC_GET_EDITOR_MODULE0 + ")",
             "and 12 more"},
            "bind",
            "load",
            {}},
        SBrokenCase{"MissingPreload",
                    {"--preload", BesideProgram("NoSuchTypes.dll"), ModuleLibraryPath()},
                    1,
                    {BesideProgram("NoSuchTypes.dll") + ": " + SystemText(ERROR_FILE_NOT_FOUND)},
                    "preload " + BesideProgram("NoSuchTypes.dll"),
                    "bind",
                    {}}),
    [](const auto &info) { return info.param.szName; });

} // namespace NPlatformTest
