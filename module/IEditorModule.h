//===- module/IEditorModule.h - The editor's module lifecycle interface -*- C++ -*-===//
#pragma once

#include "host/Export.h"

/// The lifecycle hooks through which the editor drives a module.
///
/// The order of the operations is the order of the dispatch-table slots, a contract with editors
/// built against this header: never reorder, insert or remove one. Nobody deletes a module
/// through this interface, so it has no virtual destructor.
struct EDITOR_EXPORT IEditorModule {
  virtual void ModuleStartup() = 0;
  virtual void ModuleShutdown() = 0;
  virtual void ModuleCreate() = 0;
  virtual void ModuleDestroy() = 0;
  virtual void ModuleCreateControls() = 0;
  virtual void ModulePostCreateControls() = 0;
  virtual void ModulePreDestroyControls() = 0;
  virtual void ModuleDestroyControls() = 0;
  virtual void ModulePostCreateMainFrame() = 0;

protected:
  ~IEditorModule() = default;
};

/// Returns the library's one editor module: never null, the same pointer on every call, valid
/// until the library is unloaded. The library owns it; do not delete it.
EDITOR_EXPORT IEditorModule *GetEditorModule0();
