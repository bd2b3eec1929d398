//===- registrator/EditorModuleRegistrator.cpp - Store of delayed types ----------===//
#include "registrator/EditorModuleRegistrator.h"

#include <string_view>

namespace {
// Borrows the string's bytes, so the view must not outlive `text`; the explicit size keeps
// embedded zero bytes in the key.
std::string_view View(const nstl::basic_string<char> &text) noexcept {
  return {text.c_str(), text.size()};
}
} // namespace

void CEditorModuleRegistrator::Record(const nstl::basic_string<char> &key,
                                      const nstl::basic_string<char> &typeName,
                                      ObjectFactory factory) {
  m_keyTable.Append(View(key), typeName, factory);
}

void CEditorModuleRegistrator::EnumerateDelayedTypes(const nstl::basic_string<char> &key,
                                                     DelayedTypeVisitor visitor) const {
  m_keyTable.Walk(View(key), [visitor](const DelayedTypeEntry &entry) {
    visitor(entry.typeName, entry.factory);
  });
}

void CEditorModuleRegistrator::EnumerateDelayedTypeNames(const nstl::basic_string<char> &key,
                                                         DelayedTypeNameVisitor visitor) const {
  m_keyTable.Walk(View(key), [visitor](const DelayedTypeEntry &entry) { visitor(entry.typeName); });
}
