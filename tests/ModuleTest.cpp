//===- tests/ModuleTest.cpp - The editor module and its lifecycle hooks ----------===//
#include "tests/cases/HookOrders.h"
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
  // A hook runs between the two lookups, so the comparison also shows that startup does not put
  // another object in place of the first.
  pFirst->ModuleStartup();
  EXPECT_EQ(Library().GetEditorModule0(), pFirst);
}

const void *const *DispatchTable(const IEditorModule *pModule) {
  // The Itanium C++ ABI and, for single inheritance with no virtual destructor, the MSVC one:
  // the object starts with a pointer to its first virtual slot, and the slots follow in
  // declaration order. An MSVC-built editor calls the hooks through them.
  return *reinterpret_cast<const void *const *const *>(pModule);
}

TEST_F(ModuleTest, DispatchSlotsHoldTheExportedHooksInContractOrder) {
  const void *const *pSlots = DispatchTable(Library().GetEditorModule0());
  // One index serves the virtual table, the exported addresses and the HOOKS descriptions, so all
  // three must keep the same order.
  for (std::size_t i = 0; i < NModuleLoader::HOOK_COUNT; ++i)
    EXPECT_EQ(pSlots[i], Library().GetHookAddress(i))
        << "slot " << i << " should hold " << NModuleLoader::HOOKS[i].szDeclaration;
}

TEST_F(ModuleTest, EveryHookIsAFunctionOfItsOwn) {
  std::set<const void *> addresses;
  for (std::size_t i = 0; i < NModuleLoader::HOOK_COUNT; ++i)
    addresses.insert(Library().GetHookAddress(i));
  // The set drops duplicates: two hooks at one address leave it one short of HOOK_COUNT.
  EXPECT_EQ(addresses.size(), NModuleLoader::HOOK_COUNT)
      << "hooks share an address: identical code folding merged them";
}

// CLoadedLibraryTest is already a GoogleTest fixture, so the parameter comes from
// WithParamInterface. TestWithParam would bring in a second testing::Test base.
class HookOrderTest : public CLoadedLibraryTest,
                      public testing::WithParamInterface<NTestCases::SHookOrder> {};

TEST_P(HookOrderTest, LeavesTheLibraryAsItWas) {
  // Recorded before the first snapshot, so that whatever this allocates is not blamed on a hook.
  // The name also gives the hooks something they could lose.
  Record("Units", "CTank");
  IEditorModule *pModule = Library().GetEditorModule0();
  const SMemorySnapshot before = ReadMemoryCounters();
  for (std::size_t nSlot : GetParam().slots)
    NModuleLoader::CallHook(*pModule, nSlot);
  // Taken before the lookups and matchers below, whose own allocations would otherwise be counted.
  const SMemorySnapshot after = ReadMemoryCounters();

  EXPECT_EQ(Library().GetEditorModule0(), pModule);
  EXPECT_THAT(EnumerateNames("Units"), testing::ElementsAre("CTank"));
  if (AccountingApplies()) {
    EXPECT_EQ(after.nAllocations, before.nAllocations) << "a hook allocated";
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, HookOrderTest, testing::ValuesIn(NTestCases::HookOrders()),
                         [](const auto &info) { return info.param.szName; });

} // namespace
} // namespace NTestSupport
