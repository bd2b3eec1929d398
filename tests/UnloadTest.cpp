//===- tests/UnloadTest.cpp - Unloading frees everything the library allocated ---===//
#include "tests/support/LoadedLibraryTest.h"
#include "tests/support/MemoryCounters.h"
#include "tests/support/StoreShape.h"

#include <gmock/gmock.h>

#include <string>

namespace NTestSupport {
namespace {

using NModuleLoader::CModuleLibrary;

TEST(UnloadTest, ClosingTheLastHandleUnmapsTheLibrary) {
  auto pLibrary = CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
  pLibrary->RegisterMapEditorTypeDelayed("Units", "CTank", nullptr);
  EXPECT_TRUE(CModuleLibrary::IsMapped(EDITOR_MODULE_LIBRARY_PATH));
  EXPECT_TRUE(pLibrary->Close()) << "dlopen(RTLD_NOLOAD) still finds the library after dlclose";
}

TEST(UnloadTest, AReloadStartsWithAnEmptyStore) {
  {
    auto pLibrary = CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
    pLibrary->RegisterMapEditorTypeDelayed("Units", "CTank", nullptr);
    ASSERT_TRUE(pLibrary->Close());
  }
  static int s_nVisits = 0;
  auto pLibrary = CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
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
    auto pLibrary = CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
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
    auto pLibrary = CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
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
    auto pLibrary = CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
    RecordMany(*pLibrary, 50);
    ASSERT_TRUE(pLibrary->Close()) << "cycle " << cycle;
  }
  EXPECT_EQ(ReadMemoryCounters().nLiveBlocks, before.nLiveBlocks);
}

} // namespace
} // namespace NTestSupport
