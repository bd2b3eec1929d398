//===- tools/loader/HookCalls.h - The lifecycle hooks by name -------------*- C++ -*-===//
#pragma once

#include "module/IEditorModule.h"
#include "tools/loader/EntryNames.h"

#include <array>

namespace NModuleLoader {

/// One lifecycle hook: its name (as IEditorModule declares it) and the call through
/// IEditorModule.
struct SHookCall {
  const char *szName;
  void (IEditorModule::*pCall)();
};

/// The hooks in the order of IEditorModule's dispatch slots, the order of HOOKS too: a hook's
/// slot is its index in both.
inline constexpr std::array<SHookCall, HOOK_COUNT> HOOK_CALLS{{
#define EDITOR_MODULE_HOOK(NAME, STEP) {#NAME, &IEditorModule::NAME},
#include "module/EditorModuleHooks.def"
}};

/// The order in which an editor's lifecycle calls the hooks, as slots of HOOK_CALLS: start-up,
/// create, create controls, post-create controls, post-create main frame, pre-destroy controls,
/// destroy controls, destroy, shut-down (the steps of module/EditorModuleHooks.def).
inline constexpr std::array<std::size_t, HOOK_COUNT> LIFECYCLE_SLOTS = [] {
  constexpr std::size_t STEPS[] = {
#define EDITOR_MODULE_HOOK(NAME, STEP) STEP,
#include "module/EditorModuleHooks.def"
  };
  std::array<std::size_t, HOOK_COUNT> slots{};
  slots.fill(HOOK_COUNT);
  // A step past the last, or one given twice, is no constant: the list then fails to compile.
  for (std::size_t nSlot = 0; nSlot < HOOK_COUNT; ++nSlot) {
    if (slots.at(STEPS[nSlot]) != HOOK_COUNT)
      throw "module/EditorModuleHooks.def gives two hooks the same step";
    slots[STEPS[nSlot]] = nSlot;
  }
  return slots;
}();

/// Calls hook `nSlot` (see HOOK_CALLS) of `module`; throws std::out_of_range for a slot of
/// HOOK_COUNT or more. An editor calls each hook of LIFECYCLE_SLOTS once, in that order:
///   for (std::size_t nSlot : LIFECYCLE_SLOTS) CallHook(*pModule, nSlot);
inline void CallHook(IEditorModule &module, std::size_t nSlot) {
  (module.*HOOK_CALLS.at(nSlot).pCall)();
}

} // namespace NModuleLoader
