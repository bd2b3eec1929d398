//===- tests/ModuleTest.cpp - The editor module and its lifecycle hooks ----------===//
#include "tests/support/LoadedLibraryTest.h"
#include "tests/support/MemoryCounters.h"
#include "tools/loader/HookCalls.h"

#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

namespace NTestSupport {
namespace {

using ModuleTest = CLoadedLibraryTest;

TEST_F(ModuleTest, TheModuleIsReadyAtOnceAndIsTheSameObjectOnEveryCall) {
  // The fixture has only loaded the library: this is its first call.
  IEditorModule *pFirst = Library().GetEditorModule0();
  ASSERT_NE(pFirst, nullptr);
  pFirst->ModuleStartup();
  EXPECT_EQ(Library().GetEditorModule0(), pFirst);
}

const void *const *DispatchTable(const IEditorModule *pModule) {
  // Itanium C++ ABI: the object starts with a pointer to its first virtual slot.
  return *reinterpret_cast<const void *const *const *>(pModule);
}

TEST_F(ModuleTest, DispatchSlotsHoldTheExportedHooksInContractOrder) {
  const void *const *pSlots = DispatchTable(Library().GetEditorModule0());
  for (std::size_t i = 0; i < NModuleLoader::HOOK_COUNT; ++i)
    EXPECT_EQ(pSlots[i], Library().GetHookAddress(i))
        << "slot " << i << " should hold " << NModuleLoader::HOOKS[i].szDeclaration;
}

TEST_F(ModuleTest, EveryHookIsAFunctionOfItsOwn) {
  std::set<const void *> addresses;
  for (std::size_t i = 0; i < NModuleLoader::HOOK_COUNT; ++i)
    addresses.insert(Library().GetHookAddress(i));
  EXPECT_EQ(addresses.size(), NModuleLoader::HOOK_COUNT)
      << "hooks share an address: identical code folding merged them";
}

// One way for the editor to drive the hooks: the slot of each call in turn.
struct SHookOrder {
  const char *szName;
  std::vector<std::size_t> slots;

  friend void PrintTo(const SHookOrder &order, std::ostream *pStream) { *pStream << order.szName; }
};

std::vector<std::size_t> Repeated(std::size_t nSlot, std::size_t nTimes) {
  return std::vector<std::size_t>(nTimes, nSlot);
}

class HookOrderTest : public CLoadedLibraryTest, public testing::WithParamInterface<SHookOrder> {};

TEST_P(HookOrderTest, AnyOrderOfHooksLeavesTheLibraryAsItWas) {
  Record("Units", "CTank");
  IEditorModule *pModule = Library().GetEditorModule0();
  const SMemorySnapshot before = ReadMemoryCounters();
  for (std::size_t nSlot : GetParam().slots)
    NModuleLoader::CallHook(*pModule, nSlot);
  const SMemorySnapshot after = ReadMemoryCounters();

  EXPECT_EQ(Library().GetEditorModule0(), pModule);
  EXPECT_THAT(EnumerateNames("Units"), testing::ElementsAre("CTank"));
  if (AccountingApplies()) {
    EXPECT_EQ(after.nAllocations, before.nAllocations) << "a hook allocated";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, HookOrderTest,
    testing::Values(SHookOrder{"SlotOrder", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                    SHookOrder{"Reverse", {8, 7, 6, 5, 4, 3, 2, 1, 0}},
                    SHookOrder{"EditorLifecycle", {0, 2, 4, 5, 8, 6, 7, 3, 1}},
                    SHookOrder{"ShutdownFirst", {1, 3, 7, 1, 0}},
                    SHookOrder{"StartupManyTimes", Repeated(0, 1000)},
                    SHookOrder{"PostCreateMainFrameManyTimes", Repeated(8, 1000)}),
    [](const testing::TestParamInfo<SHookOrder> &info) { return info.param.szName; });

} // namespace
} // namespace NTestSupport
