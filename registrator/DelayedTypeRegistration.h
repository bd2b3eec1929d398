//===- registrator/DelayedTypeRegistration.h - Recording types as a library loads -*- C++ -*-===//
//
// For libraries that provide map-editor types:
//
//   class CTank : public CObjectBase { ... };
//   REGISTER_MAP_EDITOR_TYPE("Units", CTank);
//
// records the type "CTank" under "Units", with a factory that default-constructs a CTank, while
// the library loads.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "registrator/IEditorModuleRegistrator.h"

#include <type_traits>

namespace NDelayedTypes {

/// A factory for `TType`: a new, default-constructed object, owned by the caller.
template <class TType> CObjectBase *MakeObject() {
  static_assert(std::is_base_of_v<CObjectBase, TType>, "map-editor types derive from CObjectBase");
  static_assert(std::is_default_constructible_v<TType>, "the factory default-constructs the type");
  return new TType;
}

} // namespace NDelayedTypes

/// Records one type when it is constructed: a static instance records it while its library
/// loads. It calls RegisterMapEditorTypeDelayed and nothing else.
class CDelayedTypeRegistration {
public:
  CDelayedTypeRegistration(const nstl::basic_string<char> &key,
                           const nstl::basic_string<char> &typeName, ObjectFactory factory) {
    RegisterMapEditorTypeDelayed(key, typeName, factory);
  }
};

#define MAP_EDITOR_TYPE_CONCAT_(a, b) a##b
#define MAP_EDITOR_TYPE_CONCAT(a, b) MAP_EDITOR_TYPE_CONCAT_(a, b)

/// Records TYPE, named as written, under KEY while the library loads, with
/// NDelayedTypes::MakeObject<TYPE> as its factory. Use it at namespace scope.
#define REGISTER_MAP_EDITOR_TYPE(KEY, TYPE)                                                        \
  static const CDelayedTypeRegistration MAP_EDITOR_TYPE_CONCAT(g_mapEditorType, __LINE__)(         \
      KEY, #TYPE, &::NDelayedTypes::MakeObject<TYPE>)
