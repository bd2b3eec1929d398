//===- tests/UnloadTest.cpp - Unloading frees everything the library allocated ---===//
#include "host/ObjectBase.h"
#include "tests/platform/Paths.h"
#include "tests/support/LoadedLibraryTest.h"
#include "tests/support/MemoryCounters.h"
#include "tests/support/StoreShape.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NTestSupport {
namespace {

using NModuleLoader::CModuleLibrary;
using NPlatformTest::ExampleTypesPath;
using NPlatformTest::ModuleLibraryPath;

TEST(UnloadTest, ClosingTheLastHandleUnmapsTheLibrary) {
  auto pLibrary = CModuleLibrary::Open(ModuleLibraryPath());
  pLibrary->RegisterMapEditorTypeDelayed("Units", "CTank", nullptr);
  EXPECT_TRUE(CModuleLibrary::IsMapped(ModuleLibraryPath()));
  EXPECT_TRUE(pLibrary->Close()) << "the loader still has the library after its last handle closed";
}

TEST(UnloadTest, AReloadStartsWithAnEmptyStore) {
  {
    auto pLibrary = CModuleLibrary::Open(ModuleLibraryPath());
    pLibrary->RegisterMapEditorTypeDelayed("Units", "CTank", nullptr);
    ASSERT_TRUE(pLibrary->Close());
  }
  static int s_nVisits = 0;
  auto pLibrary = CModuleLibrary::Open(ModuleLibraryPath());
  pLibrary->GetEditorModuleRegistrator()->EnumerateDelayedTypeNames(
      "Units", [](const nstl::basic_string<char> &) { ++s_nVisits; });
  EXPECT_EQ(s_nVisits, 0) << "a type recorded before the unload survived it";
  EXPECT_TRUE(pLibrary->Close());
}

// Records `nTypes` types over a few keys, with names and keys too long for any inline storage.
void RecordMany(const CModuleLibrary &library, int nTypes) {
  for (int i = 0; i < nTypes; ++i)
    library.RegisterMapEditorTypeDelayed(
        Bytes("a key long enough to need a buffer #" + std::to_string(i % 7)),
        Bytes("a type name long enough to need one too #" + std::to_string(i)), nullptr);
}

TEST(UnloadTest, EveryAllocationOfTheRegistratorGoesThroughMemoryLibAndIsFreedAtUnload) {
  if (!AccountingApplies())
    GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
  constexpr int TYPES = 500;
  const SMemorySnapshot before = ReadMemoryCounters();
  SMemorySnapshot recorded{};
  {
    auto pLibrary = CModuleLibrary::Open(ModuleLibraryPath());
    const SMemorySnapshot loaded = ReadMemoryCounters();
    RecordMany(*pLibrary, TYPES);
    recorded = ReadMemoryCounters();
    // Each recording copies a name; the keys' copies and the lists take at least one block, and
    // the first recording makes the table.
    EXPECT_GE(recorded.nAllocations - loaded.nAllocations, static_cast<std::size_t>(TYPES) + 2)
        << "recordings allocated past MemoryLib";
    EXPECT_GT(recorded.nLiveBlocks, loaded.nLiveBlocks);
    ASSERT_TRUE(pLibrary->Close());
  }
  const SMemorySnapshot after = ReadMemoryCounters();
  EXPECT_EQ(after.nLiveBlocks, before.nLiveBlocks)
      << "unloading left " << after.nLiveBlocks - before.nLiveBlocks << " blocks allocated";
  EXPECT_EQ(after.nLiveBytes, before.nLiveBytes);
}

// Stores large enough that their unload puts the names in order first, unless their recordings
// came one key after the other; each way must free every block.
class LargeStoreUnloadTest : public testing::TestWithParam<SStoreShape> {};

TEST_P(LargeStoreUnloadTest, FreesEveryBlockInAnyRecordingOrder) {
  if (!AccountingApplies())
    GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
  const SMemorySnapshot before = ReadMemoryCounters();
  {
    auto pLibrary = CModuleLibrary::Open(ModuleLibraryPath());
    RecordShape(*pLibrary, GetParam());
    ASSERT_TRUE(pLibrary->Close());
  }
  const SMemorySnapshot after = ReadMemoryCounters();
  EXPECT_EQ(after.nLiveBlocks, before.nLiveBlocks)
      << "unloading left " << after.nLiveBlocks - before.nLiveBlocks << " blocks allocated";
  EXPECT_EQ(after.nLiveBytes, before.nLiveBytes);
}

const SStoreShape LARGE_STORES[] = {
    {"KeysOneAfterTheOther", 20000, 100, true},
    {"KeysInTurn", 20000, 100, false},
    {"ATypePerKey", 20000, 20000, true},
    // Beyond the size below which the names go in the chunks' order whatever the recordings.
    {"ManyKeysInTurn", 70000, 1000, false},
};

INSTANTIATE_TEST_SUITE_P(Stores, LargeStoreUnloadTest, testing::ValuesIn(LARGE_STORES), ShapeName);

TEST(UnloadTest, RepeatedLoadsLeaveNothingBehind) {
  if (!AccountingApplies())
    GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
  const SMemorySnapshot before = ReadMemoryCounters();
  for (int cycle = 0; cycle < 20; ++cycle) {
    auto pLibrary = CModuleLibrary::Open(ModuleLibraryPath());
    RecordMany(*pLibrary, 50);
    ASSERT_TRUE(pLibrary->Close()) << "cycle " << cycle;
  }
  EXPECT_EQ(ReadMemoryCounters().nLiveBlocks, before.nLiveBlocks);
}

// A provider built with editor_library(): linked against the module library, it records its
// types while it loads, and its factories allocate from MemoryLib, which the editor releases
// them to, in a host that links MemoryLib as the editor does. The provider holds the module
// library until it is closed itself.
TEST(UnloadTest, AProviderRecordsAtLoadAndItsObjectsComeFromMemoryLib) {
  const SMemorySnapshot before = ReadMemoryCounters();
  {
    std::unique_ptr<void, void (*)(void *)> pProvider(
        NModuleLoader::OpenSharedLibrary(ExampleTypesPath()), &NModuleLoader::CloseSharedLibrary);
    auto pLibrary = CModuleLibrary::Open(ModuleLibraryPath());
    static std::vector<std::pair<std::string, ObjectFactory>> s_types;
    s_types.clear();
    pLibrary->GetEditorModuleRegistrator()->EnumerateDelayedTypes(
        "Units", [](const nstl::basic_string<char> &typeName, ObjectFactory factory) {
          s_types.emplace_back(ToStd(typeName), factory);
        });
    const std::vector<std::pair<std::string, ObjectFactory>> types = std::exchange(s_types, {});
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].first, "CTank");
    EXPECT_EQ(types[2].first, "CUnitBase");
    EXPECT_EQ(types[2].second, nullptr);
    ASSERT_NE(types[0].second, nullptr);

    const std::size_t nLiveBlocks = ReadMemoryCounters().nLiveBlocks;
    CObjectBase *pTank = types[0].second();
    ASSERT_NE(pTank, nullptr) << "the provider's factory made no object";
    const bool bCounted = AccountingApplies() && HostLinksMemoryLib();
    if (bCounted) {
      EXPECT_EQ(ReadMemoryCounters().nLiveBlocks, nLiveBlocks + 1)
          << "the provider's factory allocated past MemoryLib";
    }
    delete pTank;
    if (bCounted) {
      EXPECT_EQ(ReadMemoryCounters().nLiveBlocks, nLiveBlocks)
          << "deleting the provider's object did not give its block back to MemoryLib";
    }
    EXPECT_FALSE(pLibrary->Close()) << "the provider should still hold the module library";
    pProvider.reset();
  }
  EXPECT_FALSE(CModuleLibrary::IsMapped(ExampleTypesPath()))
      << "closing its last handle left the provider loaded";
  EXPECT_FALSE(CModuleLibrary::IsMapped(ModuleLibraryPath()))
      << "closing the provider left the module library loaded";
  if (AccountingApplies()) {
    EXPECT_EQ(ReadMemoryCounters().nLiveBlocks, before.nLiveBlocks)
        << "the provider and the module library left blocks allocated";
  }
}

} // namespace
} // namespace NTestSupport
