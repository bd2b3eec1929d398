//===- tools/probe/ProbeChecks.cpp - The named checks of a module library -------===//
#include "tools/probe/ProbeChecks.h"

#include "tools/loader/HookCalls.h"
#include "tools/probe/LoadedElf.h"
#include "tools/probe/ProbeStages.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace NProbe {

namespace {

using NModuleLoader::CModuleLibrary;

// A key no provider uses, for the checks' own recordings.
const nstl::basic_string<char> PROBE_KEY("editor-module-probe");
// Long enough that no string keeps it inline: recording it allocates.
const nstl::basic_string<char> PROBE_TYPE("a type recorded by editor-module-probe's checks");

std::string Joined(const std::vector<std::string> &items, const char *szSeparator) {
  std::string text;
  for (const std::string &item : items)
    text += (text.empty() ? "" : szSeparator) + item;
  return text;
}

SCheckResult Verdict(const std::vector<std::string> &problems, const std::string &passed) {
  return problems.empty() ? SCheckResult{true, passed}
                          : SCheckResult{false, Joined(problems, "; ")};
}

SCheckResult CheckEntries(const SProbeOptions &, SLoadedLibraries &libraries) {
  std::vector<std::string> problems;
  for (const NModuleLoader::SBinding &binding : libraries.pLibrary->GetBindings()) {
    const char *szName = binding.pEntry->szMangled;
    if (!binding.bOwn)
      problems.push_back(std::string(szName) + " is defined in " +
                         NModuleLoader::DefiningObject(binding.pAddress) +
                         ", not in the library itself");
    Dl_info info{};
    ElfW(Sym) *pSymbol = nullptr;
    if (::dladdr1(binding.pAddress, &info, reinterpret_cast<void **>(&pSymbol), RTLD_DL_SYMENT) ==
            0 ||
        pSymbol == nullptr)
      continue;
    const unsigned char nType = ELF64_ST_TYPE(pSymbol->st_info);
    const bool bFunction = nType == STT_FUNC || nType == STT_GNU_IFUNC;
    if (binding.pEntry->bData == bFunction)
      problems.push_back(std::string(szName) + " is " +
                         (bFunction ? "a function" : "not a function") + ", not " +
                         (binding.pEntry->bData ? "an object" : "a function"));
  }
  std::string passed = std::to_string(libraries.pLibrary->GetBindings().size()) +
                       " entries, each of the right kind and defined in the library itself";
  if (!libraries.pLibrary->HasFromAngleAxis())
    passed += "; it has no copy of CQuat::FromAngleAxis, which editors compile themselves";
  return Verdict(problems, passed);
}

SCheckResult CheckObjects(const SProbeOptions &, SLoadedLibraries &libraries) {
  const CModuleLibrary &library = *libraries.pLibrary;
  std::vector<std::string> problems;
  IEditorModule *pModule = library.GetEditorModule0();
  if (pModule == nullptr)
    problems.push_back("GetEditorModule0 returned null");
  else if (library.GetEditorModule0() != pModule)
    problems.push_back("GetEditorModule0 returned another object on its second call");
  const IEditorModuleRegistrator *pRegistrator = library.GetEditorModuleRegistrator();
  if (pRegistrator == nullptr)
    problems.push_back("GetEditorModuleRegistrator returned null");
  else if (library.GetEditorModuleRegistrator() != pRegistrator)
    problems.push_back("GetEditorModuleRegistrator returned another object on its second call");
  if (pModule != nullptr && problems.empty()) {
    for (std::size_t nSlot : NModuleLoader::LIFECYCLE_SLOTS)
      NModuleLoader::CallHook(*pModule, nSlot);
    if (library.GetEditorModule0() != pModule)
      problems.push_back("GetEditorModule0 returned another object after the hooks");
  }
  return Verdict(problems, "GetEditorModule0 and GetEditorModuleRegistrator return the same "
                           "non-null object on every call; the nine hooks returned");
}

SCheckResult CheckUnload(const SProbeOptions &options, SLoadedLibraries &libraries) {
  const std::string path = options.library;
  const CLoadedElf elf(libraries.pLibrary->GetHandle());
  const std::vector<std::string> unique = elf.UniqueSymbols();
  const bool bNoDelete = elf.IsNoDelete();
  libraries.pLibrary->RegisterMapEditorTypeDelayed(PROBE_KEY, PROBE_TYPE, nullptr);
  if (!libraries.CloseAll()) {
    std::string why = "still mapped after the last close";
    if (!unique.empty())
      why += ": unique symbols (STB_GNU_UNIQUE) keep it loaded for ever: " + Joined(unique, ", ") +
             " (build it with -fno-gnu-unique)";
    else if (bNoDelete)
      why += ": it is marked never to be unloaded (DF_1_NODELETE)";
    return {false, why};
  }
  static std::size_t s_nEntries = 0;
  auto pReloaded = CModuleLibrary::Open(path);
  const IEditorModuleRegistrator *pRegistrator = pReloaded->GetEditorModuleRegistrator();
  if (pRegistrator == nullptr)
    return {false, "unmapped after the last close, but the reload's store cannot be read: "
                   "GetEditorModuleRegistrator returned null"};
  pRegistrator->EnumerateDelayedTypeNames(PROBE_KEY,
                                          [](const nstl::basic_string<char> &) { ++s_nEntries; });
  if (s_nEntries != 0)
    return {false, "unmapped, but a reload still holds a type recorded before the unload"};
  return {true, "unmapped after the last close; a reload starts with an empty store"};
}

// Under AddressSanitizer, its allocator replaces every operator in the process.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
constexpr bool SANITIZED = __has_feature(address_sanitizer);
#else
constexpr bool SANITIZED = false;
#endif

// The replaceable allocation and release operators a library's code calls.
constexpr const char *ALLOCATION_OPERATORS[] = {"_Znwm",
                                                "_Znam",
                                                "_ZnwmRKSt9nothrow_t",
                                                "_ZnamRKSt9nothrow_t",
                                                "_ZnwmSt11align_val_t",
                                                "_ZnamSt11align_val_t",
                                                "_ZdlPv",
                                                "_ZdaPv",
                                                "_ZdlPvm",
                                                "_ZdaPvm",
                                                "_ZdlPvSt11align_val_t",
                                                "_ZdaPvSt11align_val_t",
                                                "_ZdlPvmSt11align_val_t",
                                                "_ZdaPvmSt11align_val_t"};

constexpr const char *MEMORYLIB_ALLOCATION_COUNT = "_ZN10NMemoryLib18GetAllocationCountEv";

SCheckResult CheckAllocation(const SProbeOptions &, SLoadedLibraries &libraries) {
  if (SANITIZED)
    return {true, "not checked: under AddressSanitizer its allocator replaces every operator"};
  const CLoadedElf elf(libraries.pLibrary->GetHandle());
  std::vector<std::string> problems;
  using CountFunction = std::size_t (*)();
  CountFunction pCount = nullptr;
  for (const char *szOperator : ALLOCATION_OPERATORS) {
    for (const void *const *pSlot : elf.SlotsNaming(szOperator)) {
      const std::string object = NModuleLoader::DefiningObject(*pSlot);
      void *pObject = ::dlopen(object.c_str(), RTLD_LAZY | RTLD_NOLOAD);
      void *pCounter = pObject != nullptr ? ::dlsym(pObject, MEMORYLIB_ALLOCATION_COUNT) : nullptr;
      if (pObject != nullptr)
        ::dlclose(pObject);
      if (pCounter == nullptr)
        problems.push_back(std::string(szOperator) + " is bound to " + object +
                           ", not to the memory library");
      else
        pCount = reinterpret_cast<CountFunction>(pCounter);
    }
  }
  if (!problems.empty())
    return Verdict(problems, "");
  if (pCount == nullptr)
    return {false, "it calls no allocation operator: its allocations cannot reach the memory "
                   "library"};
  const std::size_t nBefore = pCount();
  libraries.pLibrary->RegisterMapEditorTypeDelayed(PROBE_KEY, PROBE_TYPE, nullptr);
  if (pCount() == nBefore)
    return {false, "a recording through the library left the memory library's counts unchanged"};
  return {true, "its allocation operators are bound to the memory library, which counts its "
                "recordings"};
}

SCheckResult CheckOwnFlag(const SProbeOptions &, SLoadedLibraries &libraries) {
  const CLoadedElf elf(libraries.pLibrary->GetHandle());
  const char *szFlag = NModuleLoader::ANGLE_AXIS_CHECK_IGNORE.szMangled;
  if (elf.IsSymbolic())
    return {true, "the library binds its own definitions first (DT_SYMBOLIC)"};
  if (!elf.SlotsNaming(szFlag).empty())
    return {false, std::string("its code reaches ") + szFlag +
                       " through a dynamic relocation, which a copy in an editor or a module "
                       "loaded before it would capture (link it with -Bsymbolic)"};
  return {true, "no dynamic relocation names the flag: its code reaches its own copy"};
}

SCheckResult CheckPreloads(const SProbeOptions &options, SLoadedLibraries &libraries) {
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < options.preloads.size(); ++i) {
    const std::string other =
        OtherCopyRecordedInto(libraries.preloads[i].get(), *libraries.pLibrary);
    if (!other.empty())
      problems.push_back(options.preloads[i] + " records its types into " + other +
                         ", another copy of the module library, not into LIBRARY");
  }
  return Verdict(problems, options.preloads.empty()
                               ? "no library preloaded"
                               : "every preloaded library records into LIBRARY");
}

} // namespace

const std::array<SCheck, CHECK_COUNT> CHECKS{{
    {"entries",
     "every entry is of the right kind (function or object) and defined in the library itself, "
     "not reached through a dependency",
     &CheckEntries},
    {"objects",
     "GetEditorModule0 and GetEditorModuleRegistrator return the same non-null object on every "
     "call, and the module answers the nine hooks, in the order of an editor's lifecycle",
     &CheckObjects},
    {"unload",
     "closing the last handle unmaps the library, and a reload starts with an empty store",
     &CheckUnload},
    {"allocation",
     "the library's allocation operators are bound to the memory library's, and recording through "
     "the library changes its counts",
     &CheckAllocation},
    {"own-flag",
     "the bIgnore flag of CQuat::FromAngleAxis's check is the library's own: no editor or module "
     "can interpose its references to it",
     &CheckOwnFlag},
    {"preloads",
     "each preloaded provider records its types into the module library being probed, not into "
     "another copy",
     &CheckPreloads},
}};

} // namespace NProbe
