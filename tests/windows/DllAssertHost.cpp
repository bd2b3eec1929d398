//===- tests/windows/DllAssertHost.cpp - An editor that scripts the assertion reporter ===//
//
// editor-dll-assert-host [options] ANGLE X Y Z NORMALIZE (see tests/cases/AssertHostOptions.h)
//
// Loads EditorModuleRTS.dll, runs its CQuat::FromAngleAxis once and prints the result. The DLL
// imports NBSU::ReportAssert and ResetCrashHandler from BSU.dll by their MSVC names; this host
// points the DLL's import slots of those two names at its own functions, which record the calls
// and give a scripted reply. Everything it prints goes straight out, unbuffered, so that nothing
// is lost when a check ends the process.
//
// Lines on standard output: "loaded", "exit-handler" (at a normal exit),
// "report\t<expression>\t<message>\t<file>\t<line>", "reset-crash-handler", "trap-handled",
// "after\t<x>\t<y>\t<z>\t<w>" (hexadecimal floats).
//
//===----------------------------------------------------------------------------===//
#include "tests/cases/AssertHostOptions.h"
#include "tests/windows/support/ModuleDll.h"
#include "tests/windows/support/MsvcEntryNames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>

namespace {

constexpr NWindowsTest::SNamePair REPORT_ASSERT =
    NWindowsTest::FindPair(NWindowsTest::BSU_NAME_PAIRS, "_ZN4NBSU12ReportAssertEPKcS1_S1_i");
constexpr NWindowsTest::SNamePair RESET_CRASH_HANDLER =
    NWindowsTest::FindPair(NWindowsTest::BSU_NAME_PAIRS, "_Z17ResetCrashHandlerv");

int g_nReply = BSU_REPORT_CONTINUE;

EBSUReport ScriptedReportAssert(const char *szExpression, const char *szMessage, const char *szFile,
                                int nLine) {
  std::printf("report\t%s\t%s\t%s\t%d\n", szExpression, szMessage, szFile, nLine);
  return static_cast<EBSUReport>(g_nReply);
}

void RecordedResetCrashHandler() {
  std::printf("reset-crash-handler\n");
}

// Resumes after the int3 of DebugBreak, as a debugger does when it continues.
LONG CALLBACK ResumeAfterBreakpoint(EXCEPTION_POINTERS *pException) {
  if (pException->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
    return EXCEPTION_CONTINUE_SEARCH;
  std::printf("trap-handled\n");
  pException->ContextRecord->Rip =
      reinterpret_cast<DWORD64>(pException->ExceptionRecord->ExceptionAddress) + 1;
  return EXCEPTION_CONTINUE_EXECUTION;
}

/// Points `hModule`'s import slot of `szName` from `szDll` at `pReplacement`.
void RedirectImport(HMODULE hModule, const char *szDll, const char *szName, void *pReplacement) {
  auto *pBase = reinterpret_cast<BYTE *>(hModule);
  const auto *pHeaders = reinterpret_cast<const IMAGE_NT_HEADERS *>(
      pBase + reinterpret_cast<const IMAGE_DOS_HEADER *>(pBase)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &imports =
      pHeaders->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto *pImport =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(pBase + imports.VirtualAddress);
       pImport->Name != 0; ++pImport) {
    if (_stricmp(reinterpret_cast<const char *>(pBase + pImport->Name), szDll) != 0)
      continue;
    const auto *pNames =
        reinterpret_cast<const IMAGE_THUNK_DATA *>(pBase + pImport->OriginalFirstThunk);
    auto *pSlots = reinterpret_cast<IMAGE_THUNK_DATA *>(pBase + pImport->FirstThunk);
    for (; pNames->u1.AddressOfData != 0; ++pNames, ++pSlots) {
      if (IMAGE_SNAP_BY_ORDINAL(pNames->u1.Ordinal))
        continue;
      const auto *pByName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(pBase + pNames->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char *>(pByName->Name), szName) != 0)
        continue;
      DWORD nProtection = 0;
      ::VirtualProtect(&pSlots->u1.Function, sizeof pSlots->u1.Function, PAGE_READWRITE,
                       &nProtection);
      pSlots->u1.Function = reinterpret_cast<ULONGLONG>(pReplacement);
      ::VirtualProtect(&pSlots->u1.Function, sizeof pSlots->u1.Function, nProtection, &nProtection);
      return;
    }
  }
  throw std::runtime_error(std::string("the module DLL does not import ") + szName + " from " +
                           szDll);
}

} // namespace

int main(int argc, char **argv) {
  const auto options = NTestCases::ParseAssertHostOptions("editor-dll-assert-host", argc, argv);
  if (!options)
    return 2;
  // Lines end in "\n" alone, as on Linux.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  g_nReply = options->nReply;
  if (options->bTrapHandler)
    ::AddVectoredExceptionHandler(1, &ResumeAfterBreakpoint);
  try {
    NWindowsTest::CEditorModuleDll dll;
    std::printf("loaded\n");
    if (options->bLoadOnly)
      return 0;
    // A process that a failed check ends runs no exit handler.
    std::atexit([] { std::printf("exit-handler\n"); });
    HMODULE hModule = ::GetModuleHandleA(NWindowsTest::CEditorModuleDll::FILE_NAME);
    RedirectImport(hModule, "BSU.dll", REPORT_ASSERT.szMsvc,
                   reinterpret_cast<void *>(&ScriptedReportAssert));
    RedirectImport(hModule, "BSU.dll", RESET_CRASH_HANDLER.szMsvc,
                   reinterpret_cast<void *>(&RecordedResetCrashHandler));
    if (options->bIgnore)
      dll.AngleAxisCheckIgnore() = true;
    const auto RunQuat = [&] {
      CQuat quat;
      dll.FromAngleAxis()(&quat, options->fAngle, options->fAxisX, options->fAxisY, options->fAxisZ,
                          options->bNormalizeAxis);
      std::printf("after\t%a\t%a\t%a\t%a\n", quat.x, quat.y, quat.z, quat.w);
    };
    NTestCases::RunOnTheAskedThread(*options, RunQuat);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "editor-dll-assert-host: %s\n", error.what());
    return 1;
  }
  return 0;
}
