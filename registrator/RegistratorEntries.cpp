//===- registrator/RegistratorEntries.cpp - The registrator's entry points -------===//
#include "registrator/EditorModuleRegistrator.h"

namespace {
// Built by the compiler, empty: ready before the library's load completes, with no start-up
// work of its own. Destroyed at unload.
constinit CEditorModuleRegistrator g_registrator;
} // namespace

void RegisterMapEditorTypeDelayed(const nstl::basic_string<char> &key,
                                  const nstl::basic_string<char> &typeName,
                                  CObjectBase *(*factory)()) {
  g_registrator.Record(key, typeName, factory);
}

const IEditorModuleRegistrator *GetEditorModuleRegistrator() {
  return &g_registrator;
}
