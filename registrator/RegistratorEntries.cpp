//===- registrator/RegistratorEntries.cpp - The registrator's entry points -------===//
#include "registrator/EditorModuleRegistrator.h"

namespace {
// Built while the library loads, before any caller can reach it; destroyed at unload.
CEditorModuleRegistrator g_registrator;
} // namespace

void RegisterMapEditorTypeDelayed(const nstl::basic_string<char> &key,
                                  const nstl::basic_string<char> &typeName,
                                  CObjectBase *(*factory)()) {
  g_registrator.Record(key, typeName, factory);
}

const IEditorModuleRegistrator *GetEditorModuleRegistrator() {
  return &g_registrator;
}
