//===- tests/support/StoreShape.cpp - Stores of many types, recorded in a given order ===//
#include "tests/support/StoreShape.h"

#include "tests/support/LoadedLibraryTest.h"

namespace NTestSupport {

void RecordShape(const NModuleLoader::CModuleLibrary &library, const SStoreShape &shape) {
  for (int i = 0; i < shape.nTypes; ++i) {
    const int nKey = shape.bGrouped ? i * shape.nKeys / shape.nTypes : i % shape.nKeys;
    library.RegisterMapEditorTypeDelayed(Bytes("Key" + std::to_string(nKey)),
                                         Bytes("CType" + std::to_string(i)), nullptr);
  }
}

} // namespace NTestSupport
