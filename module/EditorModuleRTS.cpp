//===- module/EditorModuleRTS.cpp - The editor module and its entry point --------===//
//
// The hooks are empty on purpose. Each is still a function of its own with its own address:
// the build forbids identical-code folding here, which would merge the nine into one.
//
//===----------------------------------------------------------------------------===//
#include "module/EditorModuleRTS.h"

#include <cstddef>
#include <type_traits>

// IEditorModule stays plain C++, for an editor's developer to read; here it is held to the
// list. Each listed hook is one of its operations (and CEditorModuleRTS's declarations of them
// are overrides), and none of its operations is left out of the list, or CEditorModuleRTS would
// be abstract. The slot order is the vtable's, which no constant expression can see: the
// dispatch-slot tests and the ABI baseline check it.
#define EDITOR_MODULE_HOOK(NAME, STEP)                                                             \
  static_assert(std::is_same_v<decltype(&IEditorModule::NAME), void (IEditorModule::*)()>,         \
                #NAME " is not a hook of IEditorModule, as module/EditorModuleHooks.def says");
#include "module/EditorModuleHooks.def"
static_assert(!std::is_abstract_v<CEditorModuleRTS>,
              "IEditorModule has an operation that module/EditorModuleHooks.def does not list");
#define EDITOR_MODULE_HOOK(NAME, STEP) +1
static_assert(std::size_t{0
#include "module/EditorModuleHooks.def"
              } == 9,
              "IEditorModule has nine hooks, and module/EditorModuleHooks.def lists them");

namespace {
// Constant-initialised: the object is complete before any code of the library runs, and its
// destructor is trivial, so nothing is scheduled for unload.
constinit CEditorModuleRTS g_editorModule;
} // namespace

#define EDITOR_MODULE_HOOK(NAME, STEP)                                                             \
  void CEditorModuleRTS::NAME() {}
#include "module/EditorModuleHooks.def"

IEditorModule *GetEditorModule0() {
  return &g_editorModule;
}
