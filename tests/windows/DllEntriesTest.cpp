//===- tests/windows/DllEntriesTest.cpp - The module DLL's entries, by both their names ===//
#include "tests/platform/Windows/MsvcEntryNames.h"
#include "tests/support/LoadedLibraryTest.h"

#include <windows.h>

#include <string>

namespace NWindowsTest {
namespace {

class DllEntryTest : public NTestSupport::CLoadedLibraryTest,
                     public testing::WithParamInterface<SMsvcEntry> {
protected:
  /// GetProcAddress on the loaded module DLL: the export named `szName`, or null.
  void *Find(const char *szName) const {
    return reinterpret_cast<void *>(
        ::GetProcAddress(static_cast<HMODULE>(Library().GetHandle()), szName));
  }
};

// An MSVC-built editor binds the MSVC name, a MinGW-built one the g++ name: both reach the one
// definition.
TEST_P(DllEntryTest, TheEntryIsBoundByItsMsvcNameAndByItsGnuName) {
  const SMsvcEntry &entry = GetParam();
  void *pByMsvcName = Find(entry.szMsvc);
  void *pByGnuName = Find(entry.pEntry->szMangled);
  ASSERT_NE(pByMsvcName, nullptr) << "EditorModuleRTS.dll does not export " << entry.szMsvc;
  ASSERT_NE(pByGnuName, nullptr) << "EditorModuleRTS.dll does not export "
                                 << entry.pEntry->szMangled;
  EXPECT_EQ(pByMsvcName, pByGnuName) << entry.pEntry->szDeclaration;
  EXPECT_EQ(entry.bData, entry.pEntry->bData)
      << entry.pEntry->szDeclaration << ": exported as " << (entry.bData ? "data" : "code");
}

INSTANTIATE_TEST_SUITE_P(Entries, DllEntryTest, testing::ValuesIn(MSVC_ENTRIES),
                         [](const auto &info) { return "Entry" + std::to_string(info.index); });

} // namespace
} // namespace NWindowsTest
