//===- tests/programs/Windows/AssertHostHooks.cpp - The reporter's place, by the import slots ===//
//
// The module DLL imports NBSU::ReportAssert and ResetCrashHandler from BSU.dll by their MSVC
// names; the host points the DLL's import slots of those two names at its own functions.
//
//===----------------------------------------------------------------------------===//
#include "tests/programs/AssertHostHooks.h"

#include "tests/platform/Windows/MsvcEntryNames.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>
#include <string>

namespace NAssertHost {

namespace {

constexpr NWindowsTest::SNamePair REPORT_ASSERT =
    NWindowsTest::FindPair(NWindowsTest::BSU_NAME_PAIRS, "_ZN4NBSU12ReportAssertEPKcS1_S1_i");
constexpr NWindowsTest::SNamePair RESET_CRASH_HANDLER =
    NWindowsTest::FindPair(NWindowsTest::BSU_NAME_PAIRS, "_Z17ResetCrashHandlerv");

// Resumes after the int3 of DebugBreak, as a debugger does when it continues.
LONG CALLBACK ResumeAfterBreakpoint(EXCEPTION_POINTERS *pException) {
  if (pException->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
    return EXCEPTION_CONTINUE_SEARCH;
  std::fputs(TrapLine(), stdout);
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

void PrepareOutput() {
  // Lines end in "\n" alone, as on Linux.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void CatchTraps() {
  ::AddVectoredExceptionHandler(1, &ResumeAfterBreakpoint);
}

void TakeTheReportersPlace(const NModuleLoader::CModuleLibrary &library) {
  const auto hModule = static_cast<HMODULE>(library.GetHandle());
  RedirectImport(hModule, "BSU.dll", REPORT_ASSERT.szMsvc,
                 reinterpret_cast<void *>(&ScriptedReport));
  RedirectImport(hModule, "BSU.dll", RESET_CRASH_HANDLER.szMsvc,
                 reinterpret_cast<void *>(&CrashHandlerReset));
}

} // namespace NAssertHost
