//===- registrator/EditorModuleRegistrator.h - Store of delayed types ---*- C++ -*-===//
#pragma once

#include "registrator/DelayedTypeList.h"
#include "registrator/IEditorModuleRegistrator.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>

/// The store of delayed type registrations: for each key, the list of types recorded under it.
///
/// Keys are the registrator's own copies and exist from their first recording on; nothing is
/// removed until the registrator dies, which frees every key, entry and name (and calls no
/// factory).
class CEditorModuleRegistrator final : public IEditorModuleRegistrator {
public:
  /// The store starts empty, sized for this many keys, and grows as keys are added.
  static constexpr std::size_t INITIAL_KEY_CAPACITY = 10;

  CEditorModuleRegistrator();

  /// Records a copy of `typeName` with `factory` at the tail of `key`'s list, adding a copy of
  /// `key` first if it is new. If this throws, the store is unchanged.
  void Record(const nstl::basic_string<char> &key, const nstl::basic_string<char> &typeName,
              ObjectFactory factory);

  void EnumerateDelayedTypes(const nstl::basic_string<char> &key,
                             DelayedTypeVisitor visitor) const override;
  void EnumerateDelayedTypeNames(const nstl::basic_string<char> &key,
                                 DelayedTypeNameVisitor visitor) const override;

private:
  struct SKeyHash {
    std::size_t operator()(const nstl::basic_string<char> &key) const noexcept {
      return std::hash<std::string_view>{}(std::string_view(key.c_str(), key.size()));
    }
  };

  /// The list under `key`, or null if nothing was recorded under it.
  const CDelayedTypeList *Find(const nstl::basic_string<char> &key) const;

  // A node-based map: growing it never moves a list, so a walk survives recordings of new keys.
  std::unordered_map<nstl::basic_string<char>, CDelayedTypeList, SKeyHash> m_store;
};
