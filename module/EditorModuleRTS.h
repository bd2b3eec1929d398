//===- module/EditorModuleRTS.h - The library's editor module -----------*- C++ -*-===//
#pragma once

#include "module/IEditorModule.h"

/// The library's editor module. It takes part in the editor's module lifecycle without adding
/// behaviour: every hook returns at once, in any order and any number of times.
///
/// The hooks are private so that callers reach them through IEditorModule only; they are still
/// exported under their member names, for editors that bind them directly.
class EDITOR_EXPORT CEditorModuleRTS final : public IEditorModule {
private:
#define EDITOR_MODULE_HOOK(NAME, STEP) void NAME() override;
#include "module/EditorModuleHooks.def"
};
