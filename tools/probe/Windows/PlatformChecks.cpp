//===- tools/probe/Windows/PlatformChecks.cpp - The checks of a module DLL -------===//
#include "tools/probe/CommonChecks.h"

#include "tools/loader/Windows/ImportTable.h"
#include "tools/loader/Windows/LoadedModule.h"
#include "tools/loader/Windows/WideText.h"
#include "tools/probe/Windows/HeapUse.h"
#include "tools/probe/Windows/MemoryLibNames.h"
#include "tools/probe/Windows/SystemDlls.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

namespace NProbe {

namespace {

using NModuleLoader::ImportedDlls;
using NModuleLoader::IsApiSet;
using NModuleLoader::ReadImports;
using NModuleLoader::SImport;
using NModuleLoader::SNamePair;
using NModuleLoader::ToUtf16;
using NModuleLoader::ToUtf8;

HMODULE ModuleOf(const NModuleLoader::CModuleLibrary &library) {
  return static_cast<HMODULE>(library.GetHandle());
}

std::string FileNameOf(HMODULE hModule) {
  const std::string path = ToUtf8(NModuleLoader::ModulePath(hModule));
  return path.substr(path.find_last_of("\\/") + 1);
}

// DLL names are not case-sensitive.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

template <std::size_t N> bool IsOneOf(std::string_view name, const char *const (&names)[N]) {
  return std::any_of(std::begin(names), std::end(names),
                     [&](const char *szName) { return SameName(name, szName); });
}

// The editor's own DLLs: it brings them, and a module imports from them.
constexpr const char *EDITOR_DLLS[] = {"MemoryLib.dll", "BSU.dll"};
// MinGW's runtime DLLs: an editor built with MSVC brings none of them.
constexpr const char *COMPILER_RUNTIME_DLLS[] = {"libstdc++-6.dll", "libgcc_s_seh-1.dll",
                                                 "libwinpthread-1.dll"};

// The DLLs that `hRoot` needs, directly or not, other than the system's, in the order they are
// met; the editor's are named, not followed.
std::vector<std::string> NeededDlls(HMODULE hRoot) {
  std::vector<HMODULE> pending = {hRoot};
  std::set<HMODULE> seen = {hRoot};
  std::vector<std::string> needed;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    for (const std::string &dll : ImportedDlls(pending[i])) {
      const HMODULE hDll = ::GetModuleHandleW(ToUtf16(dll).c_str());
      if (hDll == nullptr || IsApiSet(dll) || IsSystemModule(hDll) || !seen.insert(hDll).second)
        continue;
      needed.push_back(dll);
      if (!IsOneOf(dll, EDITOR_DLLS))
        pending.push_back(hDll);
    }
  }
  return needed;
}

SCheckResult CheckRuntime(const SProbeOptions &, SLoadedLibraries &libraries) {
  std::vector<HMODULE> roots = {ModuleOf(*libraries.pLibrary)};
  for (const LibraryHandle &preload : libraries.preloads)
    roots.push_back(static_cast<HMODULE>(preload.get()));
  std::vector<std::string> needs;
  std::vector<std::string> problems;
  for (const HMODULE hRoot : roots) {
    const std::vector<std::string> needed = NeededDlls(hRoot);
    std::vector<std::string> runtime;
    std::copy_if(needed.begin(), needed.end(), std::back_inserter(runtime),
                 [](const std::string &dll) { return IsOneOf(dll, COMPILER_RUNTIME_DLLS); });
    if (!runtime.empty())
      problems.push_back(FileNameOf(hRoot) + " needs MinGW's runtime, " + Joined(runtime, ", ") +
                         ", which an editor built with MSVC does not bring (link it with "
                         "-static)");
    needs.push_back(FileNameOf(hRoot) + " needs " +
                    (needed.empty() ? "nothing" : Joined(needed, ", ")));
  }
  return Verdict(problems, Joined(needs, "; ") + " beside the system's DLLs");
}

// The names of the exports of the loaded DLL `hModule`, from its export directory.
std::vector<std::string> ExportedNames(HMODULE hModule) {
  const auto *pBase = reinterpret_cast<const BYTE *>(hModule);
  const auto *pDos = reinterpret_cast<const IMAGE_DOS_HEADER *>(pBase);
  const auto *pNt = reinterpret_cast<const IMAGE_NT_HEADERS *>(pBase + pDos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &directory =
      pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::string> names;
  if (directory.VirtualAddress == 0)
    return names;
  const auto *pExports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(pBase + directory.VirtualAddress);
  const auto *pNames = reinterpret_cast<const DWORD *>(pBase + pExports->AddressOfNames);
  for (DWORD i = 0; i < pExports->NumberOfNames; ++i)
    names.emplace_back(reinterpret_cast<const char *>(pBase + pNames[i]));
  return names;
}

// The replaceable allocation and release operators, as MemoryLib.dll exports them: their g++
// names are Itanium's operator names, "_Zn..." for new and "_Zd..." for delete.
const SNamePair *AllocationOperator(const std::string &symbol) {
  for (const SNamePair &pair : MEMORY_LIB_NAME_PAIRS) {
    const std::string_view gnu = pair.szGnu;
    if ((gnu.starts_with("_Zn") || gnu.starts_with("_Zd")) &&
        (symbol == pair.szMsvc || symbol == pair.szGnu))
      return &pair;
  }
  return nullptr;
}

// A preload allocates what its factories make, which the editor releases to the memory library;
// only the module library is recorded through.
SCheckResult JudgeAllocation(const SJudgedLibrary &library, SLoadedLibraries &libraries) {
  using CountFunction = std::size_t (*)();
  CountFunction pCount = nullptr;
  bool bNew = false;
  bool bDelete = false;
  std::vector<std::string> problems;
  for (const SImport &import : ReadImports(static_cast<HMODULE>(library.pHandle))) {
    const SNamePair *pOperator = AllocationOperator(import.symbol);
    if (pOperator == nullptr)
      continue;
    const HMODULE hTarget = NModuleLoader::ModuleHolding(*import.pSlot);
    const FARPROC pCounter =
        hTarget != nullptr ? ::GetProcAddress(hTarget, MSVC_ALLOCATION_COUNT) : nullptr;
    if (pCounter == nullptr) {
      problems.push_back(import.symbol + " is imported from " + import.dll +
                         ", not from the memory library");
      continue;
    }
    if (import.symbol != pOperator->szMsvc)
      problems.push_back(import.symbol + " is imported by its g++ name, which the editor's " +
                         import.dll + " does not export: import " + pOperator->szMsvc);
    (std::string_view(pOperator->szGnu).starts_with("_Zn") ? bNew : bDelete) = true;
    pCount = reinterpret_cast<CountFunction>(reinterpret_cast<void *>(pCounter));
  }
  if (!problems.empty())
    return Verdict(problems, "");
  if (!bNew || !bDelete)
    return {false, std::string("it imports no operator ") + (bNew ? "delete" : "new") +
                       " from the memory library: it has one of its own, the C++ runtime's linked "
                       "into it, and its allocations never reach MemoryLib.dll"};
  if (library.bPreload)
    return {true, "it imports its allocation operators from the memory library by their MSVC "
                  "names"};
  const std::size_t nBefore = pCount();
  libraries.pLibrary->RegisterMapEditorTypeDelayed(PROBE_KEY, PROBE_TYPE, nullptr);
  if (pCount() == nBefore)
    return {false, "a recording through the library left the memory library's counts unchanged"};
  return {true, "it imports its allocation operators from the memory library by their MSVC names, "
                "and the memory library counts its recordings"};
}

SCheckResult CheckAllocation(const SProbeOptions &options, SLoadedLibraries &libraries) {
  return JudgeEach(options, libraries, [&](const SJudgedLibrary &library) {
    return JudgeAllocation(library, libraries);
  });
}

// Loads and unloads the libraries as the editor does between two projects, with a recording.
void Reload(const SProbeOptions &options) {
  SLoadedLibraries libraries = SLoadedLibraries::Open(options);
  libraries.pLibrary->RegisterMapEditorTypeDelayed(PROBE_KEY, PROBE_TYPE, nullptr);
  libraries.CloseAll();
}

// The first reloads may leave what stays for good: the loader's caches, the heaps' free lists at
// their working size. What the rest may leave is what the heaps round to, not what a reload
// takes: a DLL that keeps 512 bytes a reload fails.
constexpr int WARM_UP_RELOADS = 3;
constexpr int MEASURED_RELOADS = 8;
constexpr std::size_t HEAP_SLACK = 4 * 1024;

// The editor loads its own DLLs for the life of its process; held as it holds them, their loads
// and unloads, and what the runtime linked into them takes at each, do not count against the
// module's. The holds are never dropped: the check's process ends after it.
void HoldEditorDlls(HMODULE hLibrary) {
  for (const std::string &dll : ImportedDlls(hLibrary)) {
    HMODULE hDll = nullptr;
    if (IsOneOf(dll, EDITOR_DLLS))
      ::GetModuleHandleExW(0, ToUtf16(dll).c_str(), &hDll);
  }
}

constexpr const char *STILL_LOADED =
    "still in the process after FreeLibrary of the last load: something holds a load of its own "
    "(a LoadLibrary of its file, or a pin by GetModuleHandleEx)";

// The module library, once out of the process: a reload starts empty, and reloads leave nothing.
SCheckResult JudgeReloads(const SProbeOptions &options) {
  const SCheckResult reload = CheckReloadStartsEmpty(options.library);
  if (!reload.bPassed)
    return reload;
  for (int i = 0; i < WARM_UP_RELOADS; ++i)
    Reload(options);
  const std::size_t nBefore = HeapBytesInUse();
  for (int i = 0; i < MEASURED_RELOADS; ++i)
    Reload(options);
  const std::size_t nAfter = HeapBytesInUse();
  if (nAfter > nBefore + HEAP_SLACK)
    return {false, "each reload leaves memory behind: the heaps' bytes in use grew by " +
                       std::to_string(nAfter - nBefore) + " over " +
                       std::to_string(MEASURED_RELOADS) + " reloads, " +
                       std::to_string((nAfter - nBefore) / MEASURED_RELOADS) +
                       " a reload (what the C++ runtime linked into a DLL takes at load, for "
                       "one, unless the DLL gives it back at unload)"};
  return {true, reload.detail + "; " + std::to_string(MEASURED_RELOADS) +
                    " more reloads left the heaps' bytes in use where they were"};
}

SCheckResult CheckUnload(const SProbeOptions &options, SLoadedLibraries &libraries) {
  HoldEditorDlls(ModuleOf(*libraries.pLibrary));
  const std::vector<SJudgedLibrary> judged = JudgedLibraries(options, libraries);
  libraries.pLibrary->RegisterMapEditorTypeDelayed(PROBE_KEY, PROBE_TYPE, nullptr);
  const bool bGone = libraries.CloseAll();
  std::vector<SLibraryVerdict> verdicts;
  for (const SJudgedLibrary &library : judged) {
    const SCheckResult result =
        library.bPreload ? (NModuleLoader::IsLoaded(library.path)
                                ? SCheckResult{false, STILL_LOADED}
                                : SCheckResult{true, "out of the process after FreeLibrary of "
                                                     "the last load"})
        : bGone          ? JudgeReloads(options)
                         : SCheckResult{false, STILL_LOADED};
    verdicts.push_back({library.path, library.bPreload, result.bPassed, result.detail});
  }
  return Combined(std::move(verdicts));
}

SCheckResult JudgeOwnFlag(const SJudgedLibrary &library) {
  const NModuleLoader::SEntryName &flag = NModuleLoader::ANGLE_AXIS_CHECK_IGNORE;
  for (const SImport &import : ReadImports(static_cast<HMODULE>(library.pHandle)))
    if (import.symbol == NModuleLoader::ExportedName(flag) || import.symbol == flag.szMangled)
      return {false, "its code reaches " + import.symbol + " through an import from " + import.dll +
                         ": that DLL's flag, not its own"};
  return {true, "it imports no copy of the flag: its code reaches the one it defines, if any"};
}

SCheckResult CheckOwnFlag(const SProbeOptions &options, SLoadedLibraries &libraries) {
  return JudgeEach(options, libraries, &JudgeOwnFlag);
}

const std::array PLATFORM_CHECKS{
    ENTRIES_CHECK,
    EXPORTS_CHECK,
    SCheck{"runtime",
           "the library and its preloads need only the system's DLLs, the editor's (MemoryLib.dll, "
           "BSU.dll) and DLLs that do the same; each DLL is named, and none is MinGW's runtime "
           "(libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll)",
           &CheckRuntime},
    OBJECTS_CHECK,
    SCheck{"unload",
           "FreeLibrary of the last load takes the library out of the process, a reload starts "
           "with an empty store, and reloads leave the heaps' bytes in use where they were",
           &CheckUnload},
    SCheck{"allocation",
           "the library imports its allocation operators from the memory library by their MSVC "
           "names, defines none of its own, and recording through it changes the memory "
           "library's counts",
           &CheckAllocation},
    SCheck{"own-flag",
           "the bIgnore flag of CQuat::FromAngleAxis's check is the library's own: its code "
           "imports no other module's copy",
           &CheckOwnFlag},
    PRELOADS_CHECK,
    THREADS_CHECK,
    PROCESSES_CHECK,
};

} // namespace

SCheckResult CheckExports(const SProbeOptions &options, SLoadedLibraries &libraries) {
  return JudgeEach(options, libraries, [](const SJudgedLibrary &library) {
    return JudgeExports(ExportedNames(static_cast<HMODULE>(library.pHandle)),
                        "without dllexport or a module-definition file, MinGW's linker exports "
                        "every definition: link it with --exclude-all-symbols, as "
                        "editor_library() does");
  });
}

// The loader finds an entry in the DLL's own exports or in a DLL it imports from. An export that
// GetProcAddress resolves outside the DLL is a forwarder, which the DLL's exports name and
// another DLL defines.
std::string ForeignDefinition(const NModuleLoader::CModuleLibrary &library,
                              const NModuleLoader::SBinding &binding) {
  const std::string definer = NModuleLoader::DefiningObject(binding.pAddress);
  const FARPROC pExport =
      ::GetProcAddress(ModuleOf(library), NModuleLoader::ExportedName(*binding.pEntry));
  if (reinterpret_cast<void *>(pExport) == binding.pAddress)
    return "is forwarded by its exports to " + definer +
           ", which defines it, not defined in the DLL itself";
  return "is defined in " + definer + ", a DLL it imports from, not in the DLL itself";
}

const std::span<const SCheck> CHECKS{PLATFORM_CHECKS};

} // namespace NProbe
