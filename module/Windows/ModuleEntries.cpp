//===- module/Windows/ModuleEntries.cpp - Every entry of EditorModuleRTS.dll, for its names ---===//
//
// Never linked: the build compiles this file once with the DLL's compiler and once for the MSVC
// x64 ABI, and exports each entry under both names, paired in the order UseEntries refers to
// them (cmake/WindowsExports.cmake): those of module/ModuleEntries.def, then the hooks of
// module/EditorModuleHooks.def. The check flag of CQuat::FromAngleAxis, a static local, comes
// with the function.
//
//===----------------------------------------------------------------------------===//
#include "Misc/Geom.h"
#include "module/EditorModuleRTS.h"
#include "registrator/IEditorModuleRegistrator.h"

extern "C" void UseEntry(const void *pEntry);

// A function is referred to through a copy of its address (a member function's too); a static
// local comes with its function.
#define EDITOR_USE_FUNCTION(USE)                                                                   \
  {                                                                                                \
    const auto pEntry = USE;                                                                       \
    UseEntry(&pEntry);                                                                             \
  }
#define EDITOR_USE_DATA(USE)

extern "C" void UseEntries(CEditorModuleRTS &module) {
#define EDITOR_MODULE_ENTRY(ID, MANGLED, DECLARATION, KIND, REQUIRED, USE) EDITOR_USE_##KIND(USE)
#include "module/ModuleEntries.def"
  // A qualified call names the override itself, not a slot of the dispatch table.
#define EDITOR_MODULE_HOOK(NAME, STEP) module.CEditorModuleRTS::NAME();
#include "module/EditorModuleHooks.def"
}
