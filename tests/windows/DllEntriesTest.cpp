//===- tests/windows/DllEntriesTest.cpp - The module DLL's entries and hooks, by name ===//
#include "host/MemoryLib.h"
#include "tests/cases/HookOrders.h"
#include "tests/windows/support/LoadedDllTest.h"
#include "tests/windows/support/MsvcEntryNames.h"
#include "tools/loader/HookCalls.h"

#include <gmock/gmock.h>

#include <set>

namespace NWindowsTest {
namespace {

class DllEntryTest : public CLoadedDllTest, public testing::WithParamInterface<SMsvcEntry> {};

// An MSVC-built editor binds the MSVC name, a MinGW-built one the g++ name: both reach the one
// definition.
TEST_P(DllEntryTest, TheEntryIsBoundByItsMsvcNameAndByItsGnuName) {
  const SMsvcEntry &entry = GetParam();
  void *pByMsvcName = Dll().Find(entry.szMsvc);
  void *pByGnuName = Dll().Find(entry.pEntry->szMangled);
  ASSERT_NE(pByMsvcName, nullptr) << "EditorModuleRTS.dll does not export " << entry.szMsvc;
  ASSERT_NE(pByGnuName, nullptr) << "EditorModuleRTS.dll does not export "
                                 << entry.pEntry->szMangled;
  EXPECT_EQ(pByMsvcName, pByGnuName) << entry.pEntry->szDeclaration;
  EXPECT_EQ(entry.bData, entry.pEntry->bData)
      << entry.pEntry->szDeclaration << ": exported as " << (entry.bData ? "data" : "code");
}

INSTANTIATE_TEST_SUITE_P(Entries, DllEntryTest, testing::ValuesIn(MSVC_ENTRIES),
                         [](const auto &info) { return "Entry" + std::to_string(info.index); });

using DllModuleTest = CLoadedDllTest;

TEST_F(DllModuleTest, TheModuleIsReadyAtOnceAndIsTheSameObjectOnEveryCall) {
  IEditorModule *pFirst = Dll().GetEditorModule0();
  ASSERT_NE(pFirst, nullptr);
  pFirst->ModuleStartup();
  EXPECT_EQ(Dll().GetEditorModule0(), pFirst);
}

// An MSVC-built editor calls the hooks through the dispatch table: with single inheritance and
// no virtual destructor both ABIs put the object's table pointer first and the slots in
// declaration order.
TEST_F(DllModuleTest, DispatchSlotsHoldTheHooksExportedUnderTheirMsvcNamesInContractOrder) {
  const void *const *pSlots =
      *reinterpret_cast<const void *const *const *>(Dll().GetEditorModule0());
  std::set<const void *> addresses;
  for (std::size_t i = 0; i < NModuleLoader::HOOK_COUNT; ++i) {
    EXPECT_EQ(pSlots[i], Dll().Find(MSVC_HOOKS[i]))
        << "slot " << i << " should hold " << NModuleLoader::HOOKS[i].szDeclaration;
    addresses.insert(pSlots[i]);
  }
  EXPECT_EQ(addresses.size(), NModuleLoader::HOOK_COUNT)
      << "hooks share an address: identical code folding merged them";
}

class DllHookOrderTest : public CLoadedDllTest,
                         public testing::WithParamInterface<NTestCases::SHookOrder> {};

TEST_P(DllHookOrderTest, AnyOrderOfHooksLeavesTheDllAsItWas) {
  Record("Units", "CTank");
  IEditorModule *pModule = Dll().GetEditorModule0();
  const std::size_t nAllocationsBefore = NMemoryLib::GetAllocationCount();
  for (std::size_t nSlot : GetParam().slots)
    NModuleLoader::CallHook(*pModule, nSlot);
  EXPECT_EQ(NMemoryLib::GetAllocationCount(), nAllocationsBefore) << "a hook allocated";
  EXPECT_EQ(Dll().GetEditorModule0(), pModule);
  EXPECT_THAT(EnumerateNames("Units"), testing::ElementsAre("CTank"));
}

INSTANTIATE_TEST_SUITE_P(Orders, DllHookOrderTest, testing::ValuesIn(NTestCases::HookOrders()),
                         [](const auto &info) { return info.param.szName; });

} // namespace
} // namespace NWindowsTest
