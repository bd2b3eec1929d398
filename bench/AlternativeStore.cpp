//===- bench/AlternativeStore.cpp - The registrator's entries over the Abseil store ---===//
//
// A library that takes the module library's place for a provider: the same two entries, under the
// same names, kept in CAbslStore. Built as the module library is, with its dependencies.
//
//===----------------------------------------------------------------------------===//
#include "bench/AbslStore.h"

namespace {

class CAlternativeRegistrator final : public IEditorModuleRegistrator {
public:
  void EnumerateDelayedTypes(const nstl::basic_string<char> &key,
                             DelayedTypeVisitor visitor) const override {
    m_store.Walk(key, [visitor](const nstl::basic_string<char> &name, ObjectFactory factory) {
      visitor(name, factory);
    });
  }
  void EnumerateDelayedTypeNames(const nstl::basic_string<char> &key,
                                 DelayedTypeNameVisitor visitor) const override {
    m_store.Walk(key,
                 [visitor](const nstl::basic_string<char> &name, ObjectFactory) { visitor(name); });
  }
  CAbslStore m_store;
};

// Built at load, destroyed at unload.
CAlternativeRegistrator g_registrator;

} // namespace

void RegisterMapEditorTypeDelayed(const nstl::basic_string<char> &key,
                                  const nstl::basic_string<char> &typeName,
                                  CObjectBase *(*factory)()) {
  g_registrator.m_store.Record(key, typeName, factory);
}

const IEditorModuleRegistrator *GetEditorModuleRegistrator() {
  return &g_registrator;
}
