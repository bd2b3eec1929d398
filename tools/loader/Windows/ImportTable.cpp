//===- tools/loader/Windows/ImportTable.cpp - What a mapped image imports --------===//
//
// The system's image helper finds the import directory; the descriptors it holds are read as
// winnt.h lays them out.
//
//===----------------------------------------------------------------------------===//
#include "tools/loader/Windows/ImportTable.h"

#include <dbghelp.h>

namespace NModuleLoader {

namespace {

const IMAGE_IMPORT_DESCRIPTOR *ImportDirectory(HMODULE hModule) {
  ULONG nSize = 0;
  return static_cast<const IMAGE_IMPORT_DESCRIPTOR *>(
      ::ImageDirectoryEntryToData(hModule, TRUE, IMAGE_DIRECTORY_ENTRY_IMPORT, &nSize));
}

} // namespace

std::vector<SImport> ReadImports(HMODULE hModule) {
  std::vector<SImport> imports;
  const char *pBase = reinterpret_cast<const char *>(hModule);
  for (const IMAGE_IMPORT_DESCRIPTOR *pDescriptor = ImportDirectory(hModule);
       pDescriptor != nullptr && pDescriptor->Name != 0; ++pDescriptor) {
    const char *szDll = pBase + pDescriptor->Name;
    // The lookup table keeps the names once the loader has bound the address table; a linker
    // may leave it out, and then the unbound address table holds them.
    const DWORD nNames = pDescriptor->OriginalFirstThunk != 0 ? pDescriptor->OriginalFirstThunk
                                                              : pDescriptor->FirstThunk;
    const auto *pName = reinterpret_cast<const IMAGE_THUNK_DATA *>(pBase + nNames);
    const auto *pSlot = reinterpret_cast<const void *const *>(pBase + pDescriptor->FirstThunk);
    for (; pName->u1.AddressOfData != 0; ++pName, ++pSlot) {
      std::string symbol;
      if (!IMAGE_SNAP_BY_ORDINAL(pName->u1.Ordinal))
        symbol =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(pBase + pName->u1.AddressOfData)->Name;
      imports.push_back({szDll, symbol, pSlot});
    }
  }
  return imports;
}

std::vector<std::string> ImportedDlls(HMODULE hModule) {
  std::vector<std::string> dlls;
  const char *pBase = reinterpret_cast<const char *>(hModule);
  for (const IMAGE_IMPORT_DESCRIPTOR *pDescriptor = ImportDirectory(hModule);
       pDescriptor != nullptr && pDescriptor->Name != 0; ++pDescriptor)
    dlls.emplace_back(pBase + pDescriptor->Name);
  return dlls;
}

bool IsApiSet(const std::string &dll) {
  return dll.starts_with("api-ms-win-") || dll.starts_with("ext-ms-win-");
}

} // namespace NModuleLoader
