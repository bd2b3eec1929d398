//===- module/Windows/ModuleEntries.cpp - Every entry of EditorModuleRTS.dll, for its names ---===//
//
// Never linked: the build compiles this file once with the DLL's compiler and once for the MSVC
// x64 ABI, and exports each entry under both names, paired in the order UseEntries refers to
// them (cmake/WindowsExports.cmake). An entry added to the headers is exported once it is used
// here; the check flag of CQuat::FromAngleAxis, a static local, comes with the function.
//
//===----------------------------------------------------------------------------===//
#include "Misc/Geom.h"
#include "module/EditorModuleRTS.h"
#include "registrator/IEditorModuleRegistrator.h"

extern "C" void UseEntry(const void *pEntry);

extern "C" void UseEntries(CEditorModuleRTS &module) {
  UseEntry(reinterpret_cast<const void *>(&GetEditorModule0));
  UseEntry(reinterpret_cast<const void *>(&GetEditorModuleRegistrator));
  UseEntry(reinterpret_cast<const void *>(&RegisterMapEditorTypeDelayed));
  // A qualified call names the override itself, not a slot of the dispatch table.
  module.CEditorModuleRTS::ModuleStartup();
  module.CEditorModuleRTS::ModuleShutdown();
  module.CEditorModuleRTS::ModuleCreate();
  module.CEditorModuleRTS::ModuleDestroy();
  module.CEditorModuleRTS::ModuleCreateControls();
  module.CEditorModuleRTS::ModulePostCreateControls();
  module.CEditorModuleRTS::ModulePreDestroyControls();
  module.CEditorModuleRTS::ModuleDestroyControls();
  module.CEditorModuleRTS::ModulePostCreateMainFrame();
  const auto pFromAngleAxis = &CQuat::FromAngleAxis;
  UseEntry(&pFromAngleAxis);
}
