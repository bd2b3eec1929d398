//===- tools/probe/Unix/LoadedObject.cpp - What the loader made of a loaded ELF object ===//
#include "tools/probe/LoadedObject.h"

#include "tools/probe/Unix/ElfImage.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace NProbe {

// The image is a temporary, but the slots lie in the loaded object itself, so the pointers hold
// until it is unloaded. What OfLoaded throws passes through.
std::vector<const void *const *> SlotsReaching(void *pHandle,
                                               const NModuleLoader::SEntryName &entry) {
  std::vector<const void *const *> slots;
  for (const std::uintptr_t nSlot : CElfImage::OfLoaded(pHandle).SlotsNaming(entry.szMangled))
    slots.push_back(reinterpret_cast<const void *const *>(nSlot));
  return slots;
}

std::optional<bool> IsFunctionAt(const void *pAddress) {
  Dl_info info{};
  ElfW(Sym) *pSymbol = nullptr;
  // No answer differs from false: either no loaded object holds the address, or one does but no
  // symbol of it matches.
  if (::dladdr1(pAddress, &info, reinterpret_cast<void **>(&pSymbol), RTLD_DL_SYMENT) == 0 ||
      pSymbol == nullptr)
    return std::nullopt;
  const unsigned char nType = ELF64_ST_TYPE(pSymbol->st_info);
  return nType == STT_FUNC || nType == STT_GNU_IFUNC;
}

} // namespace NProbe
