//===- tools/probe/Unix/PlatformChecks.cpp - The checks of an ELF module library -===//
#include "tools/probe/CommonChecks.h"

#include "tools/probe/Unix/ElfImage.h"

#include <dlfcn.h>

#include <array>

namespace NProbe {

// dlsym searches the library and then what it depends on: an entry outside it is a dependency's.
std::string ForeignDefinition(const NModuleLoader::CModuleLibrary &,
                              const NModuleLoader::SBinding &binding) {
  return "is defined in " + NModuleLoader::DefiningObject(binding.pAddress) +
         ", a library it depends on, not in the library itself";
}

namespace {

using NModuleLoader::CModuleLibrary;

// What of its own keeps the library that `pHandle` loaded mapped, read before it is closed, to
// follow "still mapped after the last close"; empty if nothing of its own does.
std::string WhatKeepsItMapped(void *pHandle) {
  const CElfImage elf = CElfImage::OfLoaded(pHandle);
  const std::vector<std::string> unique = elf.UniqueSymbols();
  if (!unique.empty())
    return ": unique symbols (STB_GNU_UNIQUE) keep it loaded for ever: " + Joined(unique, ", ") +
           " (build it with -fno-gnu-unique)";
  if (elf.IsNoDelete())
    return ": it is marked never to be unloaded (DF_1_NODELETE)";
  return "";
}

SCheckResult CheckUnload(const SProbeOptions &options, SLoadedLibraries &libraries) {
  const std::vector<SJudgedLibrary> judged = JudgedLibraries(options, libraries);
  std::vector<std::string> causes;
  for (const SJudgedLibrary &library : judged)
    causes.push_back(WhatKeepsItMapped(library.pHandle));
  libraries.pLibrary->RegisterMapEditorTypeDelayed(PROBE_KEY, PROBE_TYPE, nullptr);
  const bool bUnmapped = libraries.CloseAll();
  std::vector<bool> gone = {bUnmapped};
  std::string holder; // A preload that stays, and holds the module library it depends on.
  for (std::size_t i = 1; i < judged.size(); ++i) {
    gone.push_back(!NModuleLoader::IsLoaded(judged[i].path));
    if (!gone.back() && holder.empty())
      holder = judged[i].path;
  }
  if (causes[0].empty() && !holder.empty())
    causes[0] = ": preload " + holder + ", which stays mapped, holds it";
  std::vector<SLibraryVerdict> verdicts;
  for (std::size_t i = 0; i < judged.size(); ++i) {
    const SCheckResult result =
        !gone[i] ? SCheckResult{false, "still mapped after the last close" + causes[i]}
        : i == 0 ? CheckReloadStartsEmpty(options.library)
                 : SCheckResult{true, "unmapped after the last close"};
    verdicts.push_back({judged[i].path, judged[i].bPreload, result.bPassed, result.detail});
  }
  return Combined(std::move(verdicts));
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
constexpr const char *ALLOCATION_OPERATORS[] = {
#define MEMORYLIB_OPERATOR(FORM, FUNCTION, MANGLED, RUNTIME_NODE) #MANGLED,
#include "host/AllocationOperators.def"
};

using CountFunction = std::size_t (*)();

// Where the allocation operators that a library calls are bound.
struct SOperatorBindings {
  std::vector<std::string> problems;
  CountFunction pCount = nullptr; // The memory library's, if an operator is bound to it.
  bool bCallsAny = false;
};

// The bindings of the operators that the library `pHandle` calls: each must be bound to the
// memory library, or with `bProcessWide` to the process's own, which an editor's memory library
// replaces for every library that links none.
SOperatorBindings ReadOperatorBindings(void *pHandle, bool bProcessWide) {
  const CElfImage elf = CElfImage::OfLoaded(pHandle);
  SOperatorBindings bindings;
  for (const char *szOperator : ALLOCATION_OPERATORS) {
    for (const std::uintptr_t nSlot : elf.SlotsNaming(szOperator)) {
      bindings.bCallsAny = true;
      const void *pBound = *reinterpret_cast<const void *const *>(nSlot);
      const std::string object = NModuleLoader::DefiningObject(pBound);
      void *pObject = ::dlopen(object.c_str(), RTLD_LAZY | RTLD_NOLOAD);
      void *pCounter = pObject != nullptr ? ::dlsym(pObject, MEMORYLIB_ALLOCATION_COUNT) : nullptr;
      if (pObject != nullptr)
        ::dlclose(pObject);
      if (pCounter != nullptr)
        bindings.pCount = reinterpret_cast<CountFunction>(pCounter);
      else if (!bProcessWide || pBound != ::dlsym(RTLD_DEFAULT, szOperator))
        bindings.problems.push_back(std::string(szOperator) + " is bound to " + object +
                                    ", not to the memory library");
    }
  }
  return bindings;
}

SCheckResult JudgeModuleAllocation(SLoadedLibraries &libraries) {
  const SOperatorBindings bindings = ReadOperatorBindings(libraries.pLibrary->GetHandle(), false);
  if (!bindings.problems.empty())
    return Verdict(bindings.problems, "");
  if (bindings.pCount == nullptr)
    return {false, "it calls no allocation operator: its allocations cannot reach the memory "
                   "library"};
  const std::size_t nBefore = bindings.pCount();
  libraries.pLibrary->RegisterMapEditorTypeDelayed(PROBE_KEY, PROBE_TYPE, nullptr);
  if (bindings.pCount() == nBefore)
    return {false, "a recording through the library left the memory library's counts unchanged"};
  return {true, "its allocation operators are bound to the memory library, which counts its "
                "recordings"};
}

// A provider allocates what its factories make: the editor releases it to the memory library.
SCheckResult JudgePreloadAllocation(const SJudgedLibrary &library) {
  const SOperatorBindings bindings = ReadOperatorBindings(library.pHandle, true);
  if (!bindings.problems.empty())
    return Verdict(bindings.problems, "");
  if (bindings.pCount != nullptr)
    return {true, "its allocation operators are bound to the memory library"};
  return {true, bindings.bCallsAny
                    ? "its allocation operators are bound to the process's own, which the "
                      "editor's memory library replaces"
                    : "it calls no allocation operator"};
}

SCheckResult CheckAllocation(const SProbeOptions &options, SLoadedLibraries &libraries) {
  return JudgeEach(options, libraries, [&](const SJudgedLibrary &library) {
    if (SANITIZED)
      return SCheckResult{true, "not checked: under AddressSanitizer its allocator replaces "
                                "every operator"};
    return library.bPreload ? JudgePreloadAllocation(library) : JudgeModuleAllocation(libraries);
  });
}

SCheckResult JudgeOwnFlag(const SJudgedLibrary &library) {
  const CElfImage elf = CElfImage::OfLoaded(library.pHandle);
  const char *szFlag = NModuleLoader::ANGLE_AXIS_CHECK_IGNORE.szMangled;
  if (elf.IsSymbolic())
    return {true, "the library binds its own definitions first (DT_SYMBOLIC)"};
  if (!elf.SlotsNaming(szFlag).empty())
    return {false, std::string("its code reaches ") + szFlag +
                       " through a dynamic relocation, which a copy in an editor or a module "
                       "loaded before it would capture (link it with -Bsymbolic)"};
  return {true, "no dynamic relocation names the flag: its code reaches its own copy, if any"};
}

SCheckResult CheckOwnFlag(const SProbeOptions &options, SLoadedLibraries &libraries) {
  return JudgeEach(options, libraries, &JudgeOwnFlag);
}

} // namespace

SCheckResult CheckExports(const SProbeOptions &options, SLoadedLibraries &libraries) {
  return JudgeEach(options, libraries, [](const SJudgedLibrary &library) {
    return JudgeExports(CElfImage::OfLoaded(library.pHandle).Definitions(),
                        "build it with -fvisibility=hidden -fvisibility-inlines-hidden, as "
                        "editor_library() does");
  });
}

namespace {

const std::array PLATFORM_CHECKS{
    ENTRIES_CHECK,
    EXPORTS_CHECK,
    OBJECTS_CHECK,
    SCheck{"unload",
           "closing the last handle unmaps the library and every preload, and a reload starts "
           "with an empty store",
           &CheckUnload},
    SCheck{"allocation",
           "the library's allocation operators are bound to the memory library's, and recording "
           "through the library changes its counts; each preload's are bound to the memory "
           "library's or the process's own, which the editor's memory library replaces",
           &CheckAllocation},
    SCheck{"own-flag",
           "the bIgnore flag of CQuat::FromAngleAxis's check is the library's own, and each "
           "preload's copy of the check its own: no editor or module can interpose their "
           "references to it",
           &CheckOwnFlag},
    PRELOADS_CHECK,
    THREADS_CHECK,
    PROCESSES_CHECK,
};

} // namespace

const std::span<const SCheck> CHECKS{PLATFORM_CHECKS};

} // namespace NProbe
