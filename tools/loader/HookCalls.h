//===- tools/loader/HookCalls.h - The lifecycle hooks by name -------------*- C++ -*-===//
#pragma once

#include "module/IEditorModule.h"
#include "tools/loader/EntryNames.h"

#include <array>

namespace NModuleLoader {

/// One lifecycle hook: its name and the call through IEditorModule.
struct SHookCall {
  const char *szName;
  void (IEditorModule::*pCall)();
};

/// The hooks in the order of IEditorModule's dispatch slots.
inline constexpr std::array<SHookCall, HOOK_COUNT> HOOK_CALLS{{
    {"ModuleStartup", &IEditorModule::ModuleStartup},
    {"ModuleShutdown", &IEditorModule::ModuleShutdown},
    {"ModuleCreate", &IEditorModule::ModuleCreate},
    {"ModuleDestroy", &IEditorModule::ModuleDestroy},
    {"ModuleCreateControls", &IEditorModule::ModuleCreateControls},
    {"ModulePostCreateControls", &IEditorModule::ModulePostCreateControls},
    {"ModulePreDestroyControls", &IEditorModule::ModulePreDestroyControls},
    {"ModuleDestroyControls", &IEditorModule::ModuleDestroyControls},
    {"ModulePostCreateMainFrame", &IEditorModule::ModulePostCreateMainFrame},
}};

/// Calls hook `nSlot` (see HOOK_CALLS) of `module`.
inline void CallHook(IEditorModule &module, std::size_t nSlot) {
  (module.*HOOK_CALLS.at(nSlot).pCall)();
}

} // namespace NModuleLoader
