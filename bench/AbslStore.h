//===- bench/AbslStore.h - The store a host would write with Abseil's map -*- C++ -*-===//
#pragma once

#include "registrator/IEditorModuleRegistrator.h"

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

/// The registrator's promises kept with absl::flat_hash_map and std::deque: keys by bytes, each
/// key's entries in recording order, names that never move, and walks that reach entries
/// appended under the walked key. The map's values move when it grows, so each key's list lives
/// in a block of its own, which a walk holds on to; the walk goes by position, since a deque's
/// iterators do not survive a push_back. Names are host strings, as the visitors take them.
class CAbslStore {
public:
  /// Empty, sized for 10 keys as the registrator is.
  CAbslStore() { m_store.reserve(10); }

  /// Appends a copy of `typeName` and `factory` under `key`, adding the key if it is new.
  void Record(const nstl::basic_string<char> &key, const nstl::basic_string<char> &typeName,
              ObjectFactory factory) {
    auto it = m_store.find(View(key));
    if (it == m_store.end())
      it = m_store.emplace(View(key), std::make_unique<std::deque<SEntry>>()).first;
    it->second->push_back(SEntry{typeName, factory});
  }

  /// Calls `visit(name, factory)` for every entry under `key`, in recording order.
  template <class TVisit> void Walk(const nstl::basic_string<char> &key, TVisit &&visit) const {
    const auto it = m_store.find(View(key));
    if (it == m_store.end())
      return;
    const std::deque<SEntry> &list = *it->second;
    for (std::size_t n = 0; n < list.size(); ++n)
      visit(list[n].name, list[n].factory);
  }

private:
  struct SEntry {
    nstl::basic_string<char> name;
    ObjectFactory factory;
  };
  // Abseil's own view, which its string keys are looked up by.
  static absl::string_view View(const nstl::basic_string<char> &text) noexcept {
    return {text.c_str(), text.size()};
  }

  absl::flat_hash_map<std::string, std::unique_ptr<std::deque<SEntry>>> m_store;
};
