//===- tools/probe/Windows/LoadedObject.cpp - What the loader made of a loaded DLL ===//
#include "tools/probe/LoadedObject.h"

#include "tools/loader/SharedLibrary.h"
#include "tools/loader/Windows/ImportTable.h"

#include <windows.h>

namespace NProbe {

std::vector<const void *const *> SlotsReaching(void *pHandle,
                                               const NModuleLoader::SEntryName &entry) {
  // A DLL built by MSVC imports the entry by its MSVC name; one linked by MinGW against the
  // module DLL's own import library, by its g++ name.
  std::vector<const void *const *> slots;
  for (const NModuleLoader::SImport &import :
       NModuleLoader::ReadImports(static_cast<HMODULE>(pHandle)))
    if (import.symbol == NModuleLoader::ExportedName(entry) || import.symbol == entry.szMangled)
      slots.push_back(import.pSlot);
  return slots;
}

// A PE image keeps code and data in sections of their own: code is what may run.
std::optional<bool> IsFunctionAt(const void *pAddress) {
  MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(pAddress, &region, sizeof region) != sizeof region || region.Type != MEM_IMAGE)
    return std::nullopt;
  constexpr DWORD EXECUTABLE =
      PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return (region.Protect & EXECUTABLE) != 0;
}

} // namespace NProbe
