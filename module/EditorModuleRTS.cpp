//===- module/EditorModuleRTS.cpp - The editor module and its entry point --------===//
//
// The hooks are empty on purpose. Each is still a function of its own with its own address:
// the build forbids identical-code folding here, which would merge the nine into one.
//
//===----------------------------------------------------------------------------===//
#include "module/EditorModuleRTS.h"

namespace {
// Constant-initialised: the object is complete before any code of the library runs, and its
// destructor is trivial, so nothing is scheduled for unload.
constinit CEditorModuleRTS g_editorModule;
} // namespace

void CEditorModuleRTS::ModuleStartup() {}
void CEditorModuleRTS::ModuleShutdown() {}
void CEditorModuleRTS::ModuleCreate() {}
void CEditorModuleRTS::ModuleDestroy() {}
void CEditorModuleRTS::ModuleCreateControls() {}
void CEditorModuleRTS::ModulePostCreateControls() {}
void CEditorModuleRTS::ModulePreDestroyControls() {}
void CEditorModuleRTS::ModuleDestroyControls() {}
void CEditorModuleRTS::ModulePostCreateMainFrame() {}

IEditorModule *GetEditorModule0() {
  return &g_editorModule;
}
