//===- registrator/EditorModuleRegistrator.h - Store of delayed types ---*- C++ -*-===//
#pragma once

#include "registrator/IEditorModuleRegistrator.h"
#include "registrator/KeyTable.h"

#include <cstddef>

/// The store of delayed type registrations: for each key, the list of types recorded under it.
///
/// Keys are the registrator's own copies and exist from their first recording on; nothing is
/// removed until the registrator dies, which frees every key, entry and name (and calls no
/// factory).
class CEditorModuleRegistrator final : public IEditorModuleRegistrator {
public:
  /// The store starts empty, sized for this many keys, and grows as keys are added.
  static constexpr std::size_t INITIAL_KEY_CAPACITY = 10;

  /// An empty store. It allocates nothing before the first recording, so that a static
  /// registrator is built by the compiler, not at load.
  constexpr CEditorModuleRegistrator() noexcept : m_keyTable(INITIAL_KEY_CAPACITY) {}

  /// Records a copy of `typeName` with `factory` at the tail of `key`'s list, adding a copy of
  /// `key` first if it is new. If memory runs out, this throws what the memory library throws,
  /// with the store unchanged and nothing left for a clean-up to undo on the exception's way.
  void Record(const nstl::basic_string<char> &key, const nstl::basic_string<char> &typeName,
              ObjectFactory factory);

  void EnumerateDelayedTypes(const nstl::basic_string<char> &key,
                             DelayedTypeVisitor visitor) const override;
  void EnumerateDelayedTypeNames(const nstl::basic_string<char> &key,
                                 DelayedTypeNameVisitor visitor) const override;

private:
  CKeyTable m_keyTable;
};
