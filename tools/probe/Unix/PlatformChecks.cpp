//===- tools/probe/Unix/PlatformChecks.cpp - The checks of an ELF module library -===//
#include "tools/probe/CommonChecks.h"

#include "tools/probe/Unix/LoadedElf.h"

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

SCheckResult CheckUnload(const SProbeOptions &options, SLoadedLibraries &libraries) {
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
  return CheckReloadStartsEmpty(options.library);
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

const std::array PLATFORM_CHECKS{
    ENTRIES_CHECK,
    OBJECTS_CHECK,
    SCheck{"unload",
           "closing the last handle unmaps the library, and a reload starts with an empty store",
           &CheckUnload},
    SCheck{"allocation",
           "the library's allocation operators are bound to the memory library's, and recording "
           "through the library changes its counts",
           &CheckAllocation},
    SCheck{"own-flag",
           "the bIgnore flag of CQuat::FromAngleAxis's check is the library's own: no editor or "
           "module can interpose its references to it",
           &CheckOwnFlag},
    PRELOADS_CHECK,
};

} // namespace

const std::span<const SCheck> CHECKS{PLATFORM_CHECKS};

} // namespace NProbe
