//===- registrator/EditorModuleRegistrator.cpp - Store of delayed types ----------===//
#include "registrator/EditorModuleRegistrator.h"

#include <string_view>

namespace {
std::string_view View(const nstl::basic_string<char> &text) noexcept {
  return {text.c_str(), text.size()};
}
} // namespace

CEditorModuleRegistrator::CEditorModuleRegistrator() : m_store(INITIAL_KEY_CAPACITY) {}

void CEditorModuleRegistrator::Record(const nstl::basic_string<char> &key,
                                      const nstl::basic_string<char> &typeName,
                                      ObjectFactory factory) {
  const std::size_t nHash = CKeyTable::Hash(View(key));
  if (CDelayedTypeList *pList = m_store.Find(View(key), nHash)) {
    pList->Append(typeName, factory);
    return;
  }
  // A new key enters the map with its first entry already in place, so a failed allocation
  // never leaves a key without entries behind.
  m_store.Insert(View(key), nHash, [&](CDelayedTypeList &list) { list.Append(typeName, factory); });
}

const CDelayedTypeList *CEditorModuleRegistrator::Find(const nstl::basic_string<char> &key) const {
  return m_store.Find(View(key), CKeyTable::Hash(View(key)));
}

void CEditorModuleRegistrator::EnumerateDelayedTypes(const nstl::basic_string<char> &key,
                                                     DelayedTypeVisitor visitor) const {
  if (const CDelayedTypeList *pList = Find(key))
    pList->Walk(
        [visitor](const DelayedTypeEntry &entry) { visitor(entry.typeName, entry.factory); });
}

void CEditorModuleRegistrator::EnumerateDelayedTypeNames(const nstl::basic_string<char> &key,
                                                         DelayedTypeNameVisitor visitor) const {
  if (const CDelayedTypeList *pList = Find(key))
    pList->Walk([visitor](const DelayedTypeEntry &entry) { visitor(entry.typeName); });
}
