//===- registrator/IEditorModuleRegistrator.h - Delayed type registrations -*- C++ -*-===//
//
// Code linked against the module library records map-editor types under a key at any time;
// the editor collects them later, key by key, in recording order.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "host/Export.h"
#include "host/ObjectBase.h"
#include "host/nstl/String.h"

/// Receives one recorded type: its name and its factory (null if it was recorded null).
using DelayedTypeVisitor = void (*)(const nstl::basic_string<char> &typeName,
                                    ObjectFactory factory);

/// Receives the name of one recorded type.
using DelayedTypeNameVisitor = void (*)(const nstl::basic_string<char> &typeName);

/// Read-only access to the recorded types.
///
/// The order of the operations is the order of the dispatch-table slots, a contract with editors
/// built against this header. Nobody deletes the registrator through this interface.
struct EDITOR_EXPORT IEditorModuleRegistrator {
  /// Calls `visitor(typeName, factory)` once for every type recorded under `key`, in recording
  /// order; an unknown key calls nothing. A type the visitor records under `key` is reached by
  /// the same walk. The name stays valid, in place, until the library is unloaded.
  virtual void EnumerateDelayedTypes(const nstl::basic_string<char> &key,
                                     DelayedTypeVisitor visitor) const = 0;

  /// As EnumerateDelayedTypes, without the factories.
  virtual void EnumerateDelayedTypeNames(const nstl::basic_string<char> &key,
                                         DelayedTypeNameVisitor visitor) const = 0;

protected:
  ~IEditorModuleRegistrator() = default;
};

/// Records `typeName` and `factory` at the tail of the list kept under `key`. Keys match by
/// length and bytes, case included. Nothing is validated: duplicates, empty strings and a null
/// factory are recorded like any other. Both strings are copied; the factory is never called.
EDITOR_EXPORT void RegisterMapEditorTypeDelayed(const nstl::basic_string<char> &key,
                                                const nstl::basic_string<char> &typeName,
                                                CObjectBase *(*factory)());

/// Returns the library's registrator: never null, the same pointer on every call, valid until
/// the library is unloaded. The library owns it; do not delete it.
EDITOR_EXPORT const IEditorModuleRegistrator *GetEditorModuleRegistrator();
