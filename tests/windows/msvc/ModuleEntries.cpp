//===- tests/windows/msvc/ModuleEntries.cpp - The entries the failure host binds -===//
//
// Never linked: the test compiles it for the MSVC x64 ABI against the installed headers, and
// cmake/PairWindowsNames.cmake reads the names UseEntries refers to, in order, into the file of
// names the host includes (MODULE_ENTRY_NAMES_INC). The host then binds the module DLL's entries
// with GetProcAddress by the names an MSVC-built editor's imports of them carry.
//
//===----------------------------------------------------------------------------===//
#include "registrator/IEditorModuleRegistrator.h"

extern "C" void UseEntry(const void *pEntry);

// The order is the host's: it takes the names by their place.
extern "C" void UseEntries() {
  UseEntry(reinterpret_cast<const void *>(&GetEditorModuleRegistrator));
  UseEntry(reinterpret_cast<const void *>(&RegisterMapEditorTypeDelayed));
}
