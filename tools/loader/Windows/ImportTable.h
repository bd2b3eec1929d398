//===- tools/loader/Windows/ImportTable.h - What a mapped image imports -----*- C++ -*-===//
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace NModuleLoader {

/// One import of a mapped image: the DLL it names, the symbol it imports (empty for an import by
/// ordinal), and its slot in the import address table, where the loader writes the address it
/// bound the import to.
struct SImport {
  std::string dll;
  std::string symbol;
  const void *const *pSlot;
};

/// Every import of the image that `hModule` maps, in the order of its import directory: an image
/// loaded by LoadLibraryExW, resolved, or with DONT_RESOLVE_DLL_REFERENCES, whose slots the
/// loader left unbound. Empty if it imports nothing.
std::vector<SImport> ReadImports(HMODULE hModule);

/// The DLLs the image that `hModule` maps imports from, in the order of its import directory.
std::vector<std::string> ImportedDlls(HMODULE hModule);

/// True if `dll`, a DLL name an image imports from, names an API set ("api-ms-win-...",
/// "ext-ms-win-..."), which the system resolves to DLLs of its own.
bool IsApiSet(const std::string &dll);

} // namespace NModuleLoader
