//===- tests/support/StoreShape.h - Stores of many types, recorded in a given order -*- C++ -*-===//
#pragma once

#include "tools/loader/ModuleLibrary.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace NTestSupport {

/// A store of `nTypes` types, named "CType<i>", over `nKeys` keys, named "Key<k>".
struct SStoreShape {
  const char *szName; // The test case's name.
  int nTypes;
  int nKeys;
  bool bGrouped; // Each key's recordings one after the other, else the keys in turn.
};

inline void PrintTo(const SStoreShape &shape, std::ostream *pOut) {
  *pOut << shape.szName;
}

/// The name of a test case of `info.param`'s shape.
inline std::string ShapeName(const testing::TestParamInfo<SStoreShape> &info) {
  return info.param.szName;
}

/// Records every type of `shape` through `library`, in the shape's order.
void RecordShape(const NModuleLoader::CModuleLibrary &library, const SStoreShape &shape);

} // namespace NTestSupport
