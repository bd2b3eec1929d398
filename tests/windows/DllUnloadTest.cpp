//===- tests/windows/DllUnloadTest.cpp - MemoryLib.dll's counts across loads and unloads ===//
#include "host/MemoryLib.h"
#include "tests/windows/support/LoadedDllTest.h"

#include <gmock/gmock.h>

#include <string>

namespace NWindowsTest {
namespace {

struct SMemorySnapshot {
  std::size_t nLiveBlocks = NMemoryLib::GetLiveBlockCount();
  std::size_t nLiveBytes = NMemoryLib::GetLiveByteCount();
  std::size_t nAllocations = NMemoryLib::GetAllocationCount();
};

// Records `nTypes` types over a few keys, with names and keys that need buffers of their own.
void RecordMany(const CEditorModuleDll &dll, int nTypes) {
  for (int i = 0; i < nTypes; ++i)
    dll.Register()(Bytes("a key long enough to need a buffer #" + std::to_string(i % 7)),
                   Bytes("a type name long enough to need one too #" + std::to_string(i)), nullptr);
}

TEST(DllUnloadTest, EveryAllocationGoesToMemoryLibAndFreeLibraryReturnsIt) {
  constexpr int TYPES = 500;
  const SMemorySnapshot before;
  {
    CEditorModuleDll dll;
    const SMemorySnapshot loaded;
    RecordMany(dll, TYPES);
    const SMemorySnapshot recorded;
    // Each recording copies a name, and each new key is copied as well.
    EXPECT_GE(recorded.nAllocations - loaded.nAllocations, static_cast<std::size_t>(TYPES) + 7)
        << "recordings allocated past MemoryLib.dll";
    EXPECT_GT(recorded.nLiveBlocks, loaded.nLiveBlocks);
    EXPECT_TRUE(dll.Free()) << "FreeLibrary left EditorModuleRTS.dll in the process";
  }
  const SMemorySnapshot after;
  EXPECT_EQ(after.nLiveBlocks, before.nLiveBlocks)
      << "unloading left " << after.nLiveBlocks - before.nLiveBlocks << " blocks allocated";
  EXPECT_EQ(after.nLiveBytes, before.nLiveBytes);
}

TEST(DllUnloadTest, AReloadStartsWithAnEmptyStore) {
  {
    CEditorModuleDll dll;
    dll.Register()("Units", "CTank", nullptr);
    ASSERT_TRUE(dll.Free());
  }
  static int s_nVisits = 0;
  CEditorModuleDll dll;
  dll.GetEditorModuleRegistrator()->EnumerateDelayedTypeNames(
      "Units", [](const nstl::basic_string<char> &) { ++s_nVisits; });
  EXPECT_EQ(s_nVisits, 0) << "a type recorded before the unload survived it";
}

// A provider built with editor_library(): linked against the module's import library, it
// records its types while it loads, and its factories allocate from MemoryLib.dll, which the
// editor releases them to.
TEST(DllUnloadTest, AProviderRecordsAtLoadAndItsObjectsComeFromMemoryLib) {
  const SMemorySnapshot before;
  {
    CModuleDll provider("ExampleTypes.dll");
    CEditorModuleDll dll;
    std::vector<std::pair<std::string, ObjectFactory>> types;
    static std::vector<std::pair<std::string, ObjectFactory>> *s_pTypes;
    s_pTypes = &types;
    dll.GetEditorModuleRegistrator()->EnumerateDelayedTypes(
        "Units", [](const nstl::basic_string<char> &typeName, ObjectFactory factory) {
          s_pTypes->emplace_back(typeName.c_str(), factory);
        });
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].first, "CTank");
    EXPECT_EQ(types[2].first, "CUnitBase");
    EXPECT_EQ(types[2].second, nullptr);
    ASSERT_NE(types[0].second, nullptr);

    const std::size_t nLiveBlocks = NMemoryLib::GetLiveBlockCount();
    CObjectBase *pTank = types[0].second();
    EXPECT_EQ(NMemoryLib::GetLiveBlockCount(), nLiveBlocks + 1)
        << "the provider's factory allocated past MemoryLib.dll";
    delete pTank;
    EXPECT_EQ(NMemoryLib::GetLiveBlockCount(), nLiveBlocks);
    EXPECT_FALSE(dll.Free()) << "the provider should still hold the module DLL";
    EXPECT_TRUE(provider.Free());
  }
  EXPECT_FALSE(CModuleDll::IsLoaded(CEditorModuleDll::FILE_NAME));
  EXPECT_EQ(SMemorySnapshot().nLiveBlocks, before.nLiveBlocks);
}

} // namespace
} // namespace NWindowsTest
