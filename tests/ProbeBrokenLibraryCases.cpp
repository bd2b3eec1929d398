//===- tests/ProbeBrokenLibraryCases.cpp - The probe's cases of wrong libraries --===//
//
// One table for both platforms: the module libraries built from tests/programs/BrokenModule.cpp
// with one fault each, and inputs that are not module libraries. Where the platforms word a
// fault differently, the row takes the platform's words from the block below; the cases that
// only one platform has close the table. tests/ProbeTest.cpp runs the probe on each.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/ProbeRun.h"
#include "tests/support/ProbeBrokenLibraryTest.h"
#include "tools/loader/EntryNames.h"
#include "tools/loader/SharedLibrary.h"

#if defined(_WIN32)
#include "tests/platform/Windows/BesideProgram.h"

#include <windows.h>

#include <cctype>
#endif

#include <string>
#include <vector>

namespace NPlatformTest {
namespace {

using SParts = std::vector<std::string>;

// Taken from the loader's table, so the rows on missing entries follow a change of the name there.
const std::string GET_EDITOR_MODULE0_NAME =
    NModuleLoader::ExportedName(NModuleLoader::GET_EDITOR_MODULE0);
// The entry that the ENTRY_ELSEWHERE module leaves to another library. Strings at namespace scope
// are built in the order they stand in the file, so the name below must stay above
// ELSEWHERE_DETAIL, which is put together from it.
const NModuleLoader::SEntryName &ELSEWHERE_ENTRY = NModuleLoader::GET_EDITOR_MODULE_REGISTRATOR;
const std::string ELSEWHERE_ENTRY_NAME = NModuleLoader::ExportedName(ELSEWHERE_ENTRY);

// The platform's words for what it tells apart in its own way: how a crash ended the child, what
// its loader says of a file, and the inputs that show it.
#if defined(_WIN32)
// What the system says of `nError`, as FormatMessage words it, without the line break.
std::string SystemText(DWORD nError) {
  char text[512] = "";
  // FORMAT_MESSAGE_IGNORE_INSERTS is needed because some system messages hold placeholders such as
  // %1, and no arguments are passed here to fill them.
  const DWORD nLength = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, nError, 0, text, sizeof text, nullptr);
  // If the call fails, nLength is 0 and the message is empty; the result then still carries the
  // error's number.
  std::string message(text, nLength);
  // FormatMessage ends its text with a carriage return and a line feed, which would otherwise
  // stand between the words and the number. The cast is there because a localised message may hold
  // bytes above 0x7F, and isspace is undefined for negative values other than EOF.
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
    message.pop_back();
  // ERROR_FILE_NOT_FOUND, for example, gives the system's sentence followed by " (error 2)". The
  // sentence is in the system's language, so the rows ask for it at run time and do not spell it
  // out.
  return message + " (error " + std::to_string(nError) + ")";
}

// The shared rows put "the library crashed: " before this text. Both branches of the #if define
// the constants that the shared rows use under the same names, so a new one needs a definition in
// each.
const std::string ABORT = "abort() was called (SIGABRT)";
const std::string BREAKPOINT = "exception EXCEPTION_BREAKPOINT (0x80000003)";
// The DLL's name is part of the text, so szFault must be the fault whose module the row loads:
// NullWrite("HOOK_SEGV") names BrokenModule_HOOK_SEGV.dll.
std::string NullWrite(const char *szFault) {
  return std::string("exception EXCEPTION_ACCESS_VIOLATION (0xC0000005) in BrokenModule_") +
         szFault + ".dll: a write to address 0x0";
}
// On Windows the fault shows in the DLL's imports: with the C++ runtime linked into it, its
// operator new comes from there and is not imported from the memory library.
const SParts RUNTIME_ALLOCATOR_ERROR = {"allocation",
                                        "imports no operator new from the memory library"};
const SParts RUNTIME_ALLOCATOR_DETAIL = {"the C++ runtime's linked into it"};
// Pinned at load: it never leaves the process.
const char *const STAYS_MAPPED_FAULT = "PINNED";
// A pinned module stays until the process ends, however often FreeLibrary is called for it.
const SParts STAYS_MAPPED_DETAIL = {"still in the process after FreeLibrary of the last load"};
// Forwarded by its exports.
const std::string ELSEWHERE_DETAIL =
    std::string("the entry ") + ELSEWHERE_ENTRY.szDeclaration + " (" + ELSEWHERE_ENTRY_NAME +
    ") is forwarded by its exports to " + BrokenModulePath("NONE") +
    ", which defines it, not defined in the DLL itself";
// For the row that hands the probe the example provider in place of a module library: the provider
// uses the entries but defines none of them.
const std::string MODULE_LIBRARY_REACHED = "reaches them through " + ModuleLibraryPath();
// The provider records into the library at ModuleLibraryPath(), while the row probes
// BrokenModulePath("NONE"). Two copies are then in the process, and the types are not in the one
// under test.
const SParts ANOTHER_COPY_DETAIL = {"ExampleTypes.dll records its types into " +
                                    ModuleLibraryPath()};
const std::string TEXT_LIBRARY = BesideProgram(TEXT_DLL_NAME);
// The system's own sentence between the two pieces is left open; ERROR_BAD_EXE_FORMAT is 193, so
// the second piece reads "(error 193)".
const SParts TEXT_LIBRARY_ERROR = {"not a loadable library: " + TEXT_LIBRARY + ": ",
                                   "(error " + std::to_string(ERROR_BAD_EXE_FORMAT) + ")"};
// This folder has to exist beside the program. The RuntimeDlls row below loads its DLL from it.
const std::string DIRECTORY = BesideProgram("dynamic-runtime");
const std::string DIRECTORY_ERROR = "dynamic-runtime: is a directory";
const std::string MISSING_FILE = BesideProgram("NoSuchModule.dll");
const std::string MISSING_PRELOAD = BesideProgram("NoSuchTypes.dll");
// Windows tells a named file that is missing, error 2, from a module that the loader could not
// find, error 126 in NOT_FOUND_BY_SEARCH. The second also covers a dependency: the rows with the
// provider alone in a folder expect it for a file that does exist.
const std::string NO_SUCH_FILE = SystemText(ERROR_FILE_NOT_FOUND);
// Without a folder in the name, the loader goes through its search, and the row expects the
// message to say so.
const std::string BARE_NAME = "NoSuchLibrary.dll";
const std::string NOT_FOUND_BY_SEARCH = SystemText(ERROR_MOD_NOT_FOUND);
// A DLL that loads by its bare name but has none of the entries, so the probe gets past "load" and
// fails in "bind".
const std::string SYSTEM_LIBRARY = "kernel32.dll";
// The example provider alone in a folder, without the module DLL it imports from; nor does the
// current folder, which the loader searches too, hold one: the tests run in their own.
const std::string PROVIDER_ALONE = BesideProgram("provider-alone\\ExampleTypes.dll");
#else
// The parenthesis stays open here and in the two texts below, so the rows do not fix what the
// probe writes after the signal's name.
const std::string ABORT = "killed by signal 6 (SIGABRT";
const std::string BREAKPOINT = "killed by signal 5 (SIGTRAP";
// The text for a signal names no library, so the argument is not used. The parameter remains so
// that the shared rows can make the same call on both platforms.
std::string NullWrite(const char *) {
  return "killed by signal 11 (SIGSEGV";
}
// On ELF the fault shows in where a symbol is bound: _Znwm is the Itanium name of operator
// new(unsigned long), and in this row it leads to libstdc++ and not to the memory library.
const SParts RUNTIME_ALLOCATOR_ERROR = {"allocation", "_Znwm is bound to",
                                        "not to the memory library"};
const SParts RUNTIME_ALLOCATOR_DETAIL = {"libstdc++"};
// Marked to stay mapped at the last close.
const char *const STAYS_MAPPED_FAULT = "STAYS_MAPPED";
#if defined(__GNUC__) && !defined(__clang__)
// The mangled name is that of the static s_nUses inside the function UseCount(). g++ can give such
// a variable of an inline function the binding STB_GNU_UNIQUE, and glibc keeps a library that
// defines a unique symbol mapped after dlclose. The #if tests the compiler of this file, so the
// row relies on the broken module being built with the same one.
const SParts STAYS_MAPPED_DETAIL = {"still mapped after the last close",
                                    "_ZZ8UseCountvE7s_nUses"}; // g++ makes it unique.
#else
// Clang does not give such variables the unique binding, so here the expected cause is the flag in
// the library's dynamic section that tells the loader not to unmap it.
const SParts STAYS_MAPPED_DETAIL = {"still mapped after the last close", "DF_1_NODELETE"};
#endif
// Defined in a library it links.
const std::string ELSEWHERE_DETAIL = std::string("the entry ") + ELSEWHERE_ENTRY.szDeclaration +
                                     " (" + ELSEWHERE_ENTRY_NAME + ") is defined in " +
                                     BrokenModulePath("NONE") +
                                     ", a library it depends on, not in the library itself";
// Just the file name is expected here, where the Windows text holds the full path.
const std::string MODULE_LIBRARY_REACHED = "libEditorModuleRTS.so";
const SParts ANOTHER_COPY_DETAIL = {"libExampleTypes.so records its types into",
                                    "libEditorModuleRTS.so"};
const std::string TEXT_LIBRARY = TEXT_LIBRARY_PATH;
// The second piece is the wording of glibc's loader for a file that does not start as an ELF file
// does, so the row depends on that loader.
const SParts TEXT_LIBRARY_ERROR = {"not a loadable library", "invalid ELF header"};
// A folder of the source tree, which must therefore still be in place when the tests run.
const std::string DIRECTORY = EDITOR_SOURCE_DIR "/tests";
const std::string DIRECTORY_ERROR = "tests: is a directory";
// The slash matters: dlopen takes a name with a slash as a path, and looks through its library
// directories for a name without one, such as BARE_NAME below.
const std::string MISSING_FILE = "/nonexistent/libNothing.so";
const std::string MISSING_PRELOAD = "/nonexistent/libTypes.so";
const std::string NO_SUCH_FILE = "no such file";
const std::string BARE_NAME = "libNoSuchLibrary.so";
// Again glibc's wording, in its untranslated form. It differs from NO_SUCH_FILE, which is expected
// for a file given by its path.
const std::string NOT_FOUND_BY_SEARCH = "cannot open shared object file: No such file or directory";
// glibc's mathematics library under the name the loader knows it by. It loads without trouble and
// has none of the entries, so the row's failure comes in "bind".
const std::string SYSTEM_LIBRARY = "libm.so.6";
#endif

// The number in a row goes with the kind of failure: 1 for an input that cannot be loaded, a
// preload included; 3 for missing entries; 4 for a library still mapped after unloading; 5 for
// failed checks or an entry that returned null; 6 for a library that crashed, hung or ended the
// process. A new row should follow the same scheme, which holds for the platform cases too.
std::vector<SBrokenCase> Cases() {
  // After the number come pieces of the error message, the stage that failed, the last stage that
  // ended and the checks that failed, then in some rows pieces of the details. NullWriteInAHook
  // thus fails in "hook ModuleCreate" after "hook ModuleStartup". An empty failed stage means that
  // the run reached its end and a check found the fault, as in UnstableModule. The last stage
  // depends on the order of the hooks: AbortInAHook asks for "slots", so ModuleDestroy comes just
  // before ModuleCreateControls there.
  std::vector<SBrokenCase> cases = {
      SBrokenCase{"NullModule",
                  {"--key", "K", BrokenModulePath("NULL_MODULE")},
                  5,
                  {"GetEditorModule0 returned null"},
                  "GetEditorModule0",
                  "bind",
                  {"objects"}},
      SBrokenCase{"NullRegistrator",
                  {"--key", "K", BrokenModulePath("NULL_REGISTRATOR")},
                  5,
                  {"GetEditorModuleRegistrator returned null"},
                  "GetEditorModuleRegistrator",
                  "hook ModuleShutdown",
                  {"objects", "unload"}},
      SBrokenCase{"UnstableModule",
                  {BrokenModulePath("UNSTABLE_MODULE")},
                  5,
                  {"1 of the checks failed: objects", "another object"},
                  "",
                  "hook ModuleShutdown",
                  {"objects"}},
      SBrokenCase{"AbortAtLoad",
                  {BrokenModulePath("LOAD_ABORT")},
                  6,
                  {"load: the library crashed: " + ABORT, "before any stage ended"},
                  "load",
                  "",
                  {}},
      SBrokenCase{
          "NullWriteAtLoad",
          {BrokenModulePath("LOAD_SEGV")},
          6,
          {"load: the library crashed: " + NullWrite("LOAD_SEGV"), "before any stage ended"},
          "load",
          "",
          {}},
      SBrokenCase{"NullWriteInAHook",
                  {BrokenModulePath("HOOK_SEGV")},
                  6,
                  {"hook ModuleCreate: the library crashed: " + NullWrite("HOOK_SEGV"),
                   "after hook ModuleStartup"},
                  "hook ModuleCreate",
                  "hook ModuleStartup",
                  {"objects", "threads", "processes"},
                  {"the library crashed: " + NullWrite("HOOK_SEGV")}},
      SBrokenCase{
          "AbortInAHook",
          {"--hooks", "slots", BrokenModulePath("HOOK_ABORT")},
          6,
          {"hook ModuleCreateControls: the library crashed: " + ABORT, "after hook ModuleDestroy"},
          "hook ModuleCreateControls",
          "hook ModuleDestroy",
          {"objects", "threads", "processes"},
          {"the library crashed: " + ABORT}},
      SBrokenCase{"ExitInAHook",
                  {BrokenModulePath("HOOK_EXIT")},
                  6,
                  {"hook ModulePostCreateControls: the library ended the process with status 3",
                   "after hook ModuleCreateControls"},
                  "hook ModulePostCreateControls",
                  "hook ModuleCreateControls",
                  {"objects", "threads", "processes"}},
      SBrokenCase{"HangInAHook",
                  {"--timeout", "1", BrokenModulePath("HOOK_HANG")},
                  6,
                  {"hook ModuleCreate: the library hung: no answer within 1 s"},
                  "hook ModuleCreate",
                  "hook ModuleStartup",
                  {"objects", "threads", "processes"},
                  {"hung"}},
      SBrokenCase{"BreakpointInAHook",
                  {BrokenModulePath("HOOK_BREAK")},
                  6,
                  {"hook ModulePostCreateMainFrame: the library crashed: " + BREAKPOINT,
                   "after hook ModulePostCreateControls"},
                  "hook ModulePostCreateMainFrame",
                  "hook ModulePostCreateControls",
                  {"objects", "threads", "processes"},
                  {"the library crashed: " + BREAKPOINT}},
      SBrokenCase{"ExceptionOutOfAHook",
                  {BrokenModulePath("HOOK_THROW")},
                  6,
                  {"hook ModuleDestroyControls: the library crashed: threw a C++ exception that "
                   "nothing caught: ModuleDestroyControls gave up",
                   "after hook ModulePreDestroyControls"},
                  "hook ModuleDestroyControls",
                  "hook ModulePreDestroyControls",
                  {"objects", "threads", "processes"},
                  {"ModuleDestroyControls gave up"}},
      SBrokenCase{"AbortAtUnload",
                  {"--unload", BrokenModulePath("UNLOAD_ABORT")},
                  6,
                  {"unload: the library crashed: " + ABORT, "after hook ModuleShutdown"},
                  "unload",
                  "hook ModuleShutdown",
                  {"unload", "threads", "processes"},
                  {"the library crashed: " + ABORT}},
      SBrokenCase{"RuntimeAllocator",
                  {BrokenModulePath("RUNTIME_ALLOCATOR")},
                  5,
                  RUNTIME_ALLOCATOR_ERROR,
                  "",
                  "hook ModuleShutdown",
                  {"allocation"},
                  RUNTIME_ALLOCATOR_DETAIL,
                  false},
      SBrokenCase{"StaysMapped",
                  {"--unload", BrokenModulePath(STAYS_MAPPED_FAULT)},
                  4,
                  {"still mapped after unloading"},
                  "",
                  "unload",
                  {"unload"},
                  STAYS_MAPPED_DETAIL},
      SBrokenCase{
          "EntryElsewhere",
          {BrokenModulePath("ENTRY_ELSEWHERE")},
          5,
          {"1 of the checks failed: entries", ELSEWHERE_ENTRY_NAME, BrokenModulePath("NONE")},
          "",
          "hook ModuleShutdown",
          {"entries"},
          {ELSEWHERE_DETAIL}},
      SBrokenCase{"ProviderAsModuleLibrary",
                  {ExampleTypesPath()},
                  3,
                  {"defines none of the entries of a module library itself", MODULE_LIBRARY_REACHED,
                   "--preload"},
                  "bind",
                  "load",
                  {}},
      SBrokenCase{"ProviderOfAnotherCopy",
                  {"--preload", ExampleTypesPath(), "--key", "Units", BrokenModulePath("NONE")},
                  5,
                  {"preloads", "another copy of the module library"},
                  "",
                  "key \"Units\"",
                  {"preloads"},
                  ANOTHER_COPY_DETAIL},
      SBrokenCase{"TextNamedLikeALibrary", {TEXT_LIBRARY}, 1, TEXT_LIBRARY_ERROR, "load", "", {}},
      SBrokenCase{"Directory", {DIRECTORY}, 1, {DIRECTORY_ERROR}, "load", "", {}},
      SBrokenCase{
          "MissingFile", {MISSING_FILE}, 1, {MISSING_FILE + ": " + NO_SUCH_FILE}, "load", "", {}},
      SBrokenCase{"BareNameNotFound",
                  {BARE_NAME},
                  1,
                  {"not found by the loader's search: " + BARE_NAME + ": " + NOT_FOUND_BY_SEARCH},
                  "load",
                  "",
                  {}},
      SBrokenCase{
          "LibraryWithoutEntries",
          {SYSTEM_LIBRARY},
          3,
          {"lacks the entry IEditorModule* GetEditorModule0() (" + GET_EDITOR_MODULE0_NAME + ")",
           "and 12 more"},
          "bind",
          "load",
          {}},
      SBrokenCase{"MissingPreload",
                  {"--preload", MISSING_PRELOAD, ModuleLibraryPath()},
                  1,
                  {"preload " + MISSING_PRELOAD + ": " + NO_SUCH_FILE},
                  "preload " + MISSING_PRELOAD,
                  "bind",
                  {}},
  };

  // What one platform alone has.
  const std::vector<SBrokenCase> platformCases = {
#if defined(_WIN32)
    SBrokenCase{"ExitProcessAtLoad",
                {BrokenModulePath("ENDS_PROCESS")},
                6,
                {"load: the library ended the process with status 4", "before any stage ended"},
                "load",
                "",
                {}},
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
                {BrokenModulePath("NO_RUNTIME_RELEASE")},
                5,
                {"unload", "each reload leaves memory behind"},
                "",
                "hook ModuleShutdown",
                {"unload"},
                {"the heaps' bytes in use grew by"}},
    SBrokenCase{
        "WithoutTheMsvcNames",
        {BrokenModulePath("NO_MSVC_NAMES")},
        3,
        {"lacks the entry IEditorModule* GetEditorModule0() (" + GET_EDITOR_MODULE0_NAME + ")",
         "and 12 more"},
        "bind",
        "load",
        {}},
    SBrokenCase{"NeedsADllThatIsNotThere",
                {BrokenModulePath("NEEDS_ABSENT_DLL")},
                1,
                {"not a loadable library: " + BrokenModulePath("NEEDS_ABSENT_DLL") + ": " +
                     NOT_FOUND_BY_SEARCH,
                 "it needs AbsentDll.dll, which cannot be found"},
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
                {"not a loadable library: " + PROVIDER_ALONE + ": " + NOT_FOUND_BY_SEARCH +
                 ": it needs EditorModuleRTS.dll, which cannot be found"},
                "load",
                "",
                {}},
    SBrokenCase{"PreloadAloneInAFolder",
                {"--preload", PROVIDER_ALONE, BrokenModulePath("NONE")},
                1,
                {"not a loadable library: " + PROVIDER_ALONE + ": " + NOT_FOUND_BY_SEARCH +
                 ": it needs EditorModuleRTS.dll, which cannot be found"},
                "preload " + PROVIDER_ALONE,
                "bind",
                {}},
    SBrokenCase{
        "MissingFolder",
        {BesideProgram("NoSuchFolder\\Module.dll")},
        1,
        {BesideProgram("NoSuchFolder\\Module.dll") + ": " + SystemText(ERROR_PATH_NOT_FOUND)},
        "load",
        "",
        {}},
    SBrokenCase{"MissingFileNamedInUnicode",
                {BesideProgram("Modul-\xc3\xa4-\xe6\xa8\xa1\xe5\x9d\x97.dll")},
                1,
                {"Modul-\xc3\xa4-\xe6\xa8\xa1\xe5\x9d\x97.dll: " + NO_SUCH_FILE},
                "load",
                "",
                {}},
    SBrokenCase{"BareNameWithoutAnExtension",
                {"kernel32"},
                1,
                {"not found by the loader's search: kernel32: " + NOT_FOUND_BY_SEARCH},
                "load",
                "",
                {}},
#else
    SBrokenCase{"InterposableFlag",
                {BrokenModulePath("INTERPOSABLE")},
                5,
                {"own-flag", "-Bsymbolic"},
                "",
                "hook ModuleShutdown",
                {"own-flag"},
                {NModuleLoader::ANGLE_AXIS_CHECK_IGNORE.szMangled}},
    SBrokenCase{"PathThroughAFile",
                {EDITOR_SOURCE_DIR "/README.md/libA.so"},
                1,
                {"not a directory"},
                "load",
                "",
                {}},
    SBrokenCase{"NameTooLong",
                {"/" + std::string(5000, 'a') + ".so"},
                1,
                {"name too long"},
                "load",
                "",
                {}},
#endif
  };
  // The names of both lists end up in one test suite, so a platform case may not reuse the name of
  // a shared one: gtest refuses duplicate names.
  cases.insert(cases.end(), platformCases.begin(), platformCases.end());
  return cases;
}

} // namespace

// The test bodies are not in this file. gtest joins them to these rows by the fixture's type,
// whichever file registers first, and calls Cases() during its own initialisation in main, when
// the strings above are already built. The row's name becomes part of the test's name, so it may
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeBrokenLibraryTest, testing::ValuesIn(Cases()),
                         [](const auto &info) { return info.param.szName; });

} // namespace NPlatformTest
