//===- registrator/EditorModuleRegistrator.cpp - Store of delayed types ----------===//
#include "registrator/EditorModuleRegistrator.h"

#include <utility>

CEditorModuleRegistrator::CEditorModuleRegistrator() : m_store(INITIAL_KEY_CAPACITY) {}

void CEditorModuleRegistrator::Record(const nstl::basic_string<char> &key,
                                      const nstl::basic_string<char> &typeName,
                                      ObjectFactory factory) {
  DelayedTypeEntry entry{typeName, factory};
  if (auto it = m_store.find(key); it != m_store.end()) {
    it->second.Append(std::move(entry));
    return;
  }
  // A new key enters the map with its first entry already in place, so a failed allocation
  // never leaves a key without entries behind.
  CDelayedTypeList list;
  list.Append(std::move(entry));
  m_store.emplace(key, std::move(list));
}

const CDelayedTypeList *CEditorModuleRegistrator::Find(const nstl::basic_string<char> &key) const {
  const auto it = m_store.find(key);
  return it != m_store.end() ? &it->second : nullptr;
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
