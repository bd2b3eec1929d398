//===- tests/AllocationFailureTest.cpp - A failed allocation leaves the store as it was ===//
//
// When memory runs out, the host's operators throw std::bad_alloc; a recording that meets it
// lets it through, records nothing and loses nothing. This host links a build of MemoryLib that
// fails an allocation on request (tests/support/AllocationFaults.h), and the module library gets
// that MemoryLib, so its own operators are the ones that fail.
//
// The tests know nothing of how the store is built. The first fails each recording at its first
// allocation, then at its second, and so on until the recording goes through; after every
// failure it compares the whole store with a model. The recordings cross the growth points any
// store has: hundreds of keys, lists of hundreds of entries, keys and names from 0 to 300 bytes.
// The second fails each allocation an unload makes in turn, if it makes any: the unload must
// still free everything.
//
//===----------------------------------------------------------------------------===//
#include "registrator/DelayedTypeRegistration.h"
#include "tests/support/AllocationFaults.h"
#include "tests/support/LoadedLibraryTest.h"
#include "tests/support/MemoryCounters.h"
#include "tests/support/StoreShape.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace NTestSupport {
namespace {

class CTank : public CObjectBase {};
class CTree : public CObjectBase {
  [[maybe_unused]] int m_nRings = 0; // Another size: its factory cannot be folded into CTank's.
};
const ObjectFactory FACTORIES[] = {nullptr, &NDelayedTypes::MakeObject<CTank>,
                                   &NDelayedTypes::MakeObject<CTree>};

// A stretch of recordings: `nKeys` keys of one length, each given `nEntriesPerKey` entries whose
// names have one length. The keys take turns, one entry each per round, so that their lists grow
// side by side. Keys of one space and length are the same keys in every stretch.
struct SStretch {
  const char *szWhat;
  unsigned char nKeySpace;
  std::size_t nKeys;
  std::size_t nKeyLength;
  std::size_t nEntriesPerKey;
  std::size_t nNameLength;
};

const SStretch STRETCHES[] = {
    {"the empty key, with empty names", 0, 1, 0, 40, 0},
    {"250 new one-byte keys", 1, 250, 1, 1, 1},
    {"keys and names of 15 bytes", 2, 60, 15, 3, 15},
    {"keys and names of 16 bytes", 2, 60, 16, 3, 16},
    {"keys and names of 17 bytes", 2, 60, 17, 3, 17},
    {"keys of 100 bytes, names of 300", 2, 40, 100, 2, 300},
    {"keys of 300 bytes, names of 100", 2, 40, 300, 2, 100},
    {"one list of 700 entries", 3, 1, 5, 700, 16},
    {"eight lists growing side by side to 120 entries", 4, 8, 16, 120, 1},
    {"the one-byte keys again, in a grown store", 1, 250, 1, 2, 17},
    {"the empty key again, with long names", 0, 1, 0, 20, 300},
};

// No store needs this many allocations for one recording, or for its unload.
constexpr std::size_t MAX_ALLOCATIONS_PER_RECORDING = 64;
constexpr std::size_t MAX_ALLOCATIONS_PER_UNLOAD = 64;

std::string MakeKey(unsigned char nSpace, std::size_t nIndex, std::size_t nLength) {
  if (nLength < 3) // No room for the space: the table uses these lengths in one space each.
    return std::string(nLength, static_cast<char>(nIndex));
  std::string key(nLength, 'k');
  key[0] = static_cast<char>(nSpace);
  key[1] = static_cast<char>(nIndex & 0xFF);
  key[2] = static_cast<char>(nIndex >> 8);
  return key;
}

std::string MakeName(std::size_t nOrdinal, std::size_t nLength) {
  // Appended piece by piece: g++ 12 at -O3 takes the concatenation of temporaries for an
  // overlapping copy (-Wrestrict).
  std::string name = "C";
  name += std::to_string(nOrdinal);
  name.append(nLength, 'n');
  name.resize(nLength);
  return name;
}

struct SModelEntry {
  std::string name;
  ObjectFactory factory;
  const nstl::basic_string<char> *pStored = nullptr; // Where the store keeps it, once seen.
};

struct SModelKey {
  nstl::basic_string<char> key;
  std::vector<SModelEntry> entries;
};

class AllocationFailureTest : public CLoadedLibraryTest {
protected:
  void SetUp() override {
    if (!AccountingApplies())
      GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
    m_before = ReadMemoryCounters();
    CLoadedLibraryTest::SetUp();
  }

  /// Records once, failing the allocation after the first `nAllocations`. True if it went
  /// through; false if it let a std::bad_alloc through. Fails the test if the store swallowed a
  /// failed allocation, or threw without one.
  bool TryRecord(const nstl::basic_string<char> &key, const nstl::basic_string<char> &name,
                 ObjectFactory factory, std::size_t nAllocations) {
    bool bThrew = false;
    NAllocationFaults::FailAfter(nAllocations);
    try {
      Library().RegisterMapEditorTypeDelayed(key, name, factory);
    } catch (const std::bad_alloc &) {
      bThrew = true;
    }
    const bool bFailed = NAllocationFaults::Disarm();
    EXPECT_EQ(bThrew, bFailed) << (bFailed ? "the recording swallowed a failed allocation"
                                           : "std::bad_alloc without a failed allocation");
    return !bThrew;
  }

  /// Empty if the store holds under `model.key` exactly `model.entries`, in order, each name at
  /// the address where it was first seen; else what differs.
  std::string Compare(SModelKey &model) {
    s_pExpected = &model.entries;
    s_nVisits = 0;
    s_difference.clear();
    Registrator().EnumerateDelayedTypes(model.key, &Visit);
    if (s_difference.empty() && s_nVisits != model.entries.size())
      s_difference =
          std::to_string(s_nVisits) + " entries, not " + std::to_string(model.entries.size());
    return s_difference;
  }

  /// Empty if the whole store matches the model; else the first key that differs, and how.
  std::string CompareAll() {
    for (auto &[key, model] : m_model)
      if (std::string difference = Compare(model); !difference.empty())
        return "under a key of " + std::to_string(key.size()) + " bytes: " + difference;
    return {};
  }

  static void Visit(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
    const std::size_t nVisit = s_nVisits++;
    if (!s_difference.empty())
      return;
    if (nVisit >= s_pExpected->size()) {
      s_difference = "an entry past the " + std::to_string(s_pExpected->size()) + " recorded";
      return;
    }
    SModelEntry &expected = (*s_pExpected)[nVisit];
    if (std::string_view(typeName.c_str(), typeName.size()) != expected.name ||
        typeName.c_str()[typeName.size()] != '\0')
      s_difference = "entry " + std::to_string(nVisit) + " has another name";
    else if (factory != expected.factory)
      s_difference = "entry " + std::to_string(nVisit) + " has another factory";
    else if (expected.pStored != nullptr && expected.pStored != &typeName)
      s_difference = "the name of entry " + std::to_string(nVisit) + " moved";
    expected.pStored = &typeName;
  }

  SMemorySnapshot m_before{};
  std::map<std::string, SModelKey> m_model;

  static std::vector<SModelEntry> *s_pExpected;
  static std::size_t s_nVisits;
  static std::string s_difference;
};
std::vector<SModelEntry> *AllocationFailureTest::s_pExpected = nullptr;
std::size_t AllocationFailureTest::s_nVisits = 0;
std::string AllocationFailureTest::s_difference;

TEST_F(AllocationFailureTest, ARecordingThatMeetsAFailedAllocationRecordsNothingAndLosesNothing) {
  std::size_t nOrdinal = 0;
  for (const SStretch &stretch : STRETCHES) {
    std::size_t nFailures = 0;
    for (std::size_t nRound = 0; nRound < stretch.nEntriesPerKey; ++nRound) {
      for (std::size_t nKey = 0; nKey < stretch.nKeys; ++nKey, ++nOrdinal) {
        const std::string key = MakeKey(stretch.nKeySpace, nKey, stretch.nKeyLength);
        const auto [it, bNew] = m_model.try_emplace(key, SModelKey{Bytes(key), {}});
        SModelKey &model = it->second;
        const SModelEntry entry{MakeName(nOrdinal, stretch.nNameLength), FACTORIES[nOrdinal % 3]};
        const nstl::basic_string<char> name = Bytes(entry.name);
        const std::string where = std::string(stretch.szWhat) + ", recording " +
                                  std::to_string(nOrdinal) + (bNew ? " (a new key)" : "");

        std::size_t nAllocations = 0;
        while (!TryRecord(model.key, name, entry.factory, nAllocations)) {
          ++nFailures;
          // Unchanged: the key's list, a new key absent, and every other key as it was.
          const std::string difference = CompareAll();
          ASSERT_EQ(difference, "") << where << ", allocation " << nAllocations + 1 << " failing";
          ASSERT_LT(++nAllocations, MAX_ALLOCATIONS_PER_RECORDING)
              << where << ": the recording never goes through";
        }
        ASSERT_FALSE(HasFailure()) << where;
        model.entries.push_back(entry);
        ASSERT_EQ(Compare(model), "") << where << ", once it went through";
      }
    }
    // Without one failure the stretch proves nothing: the failing MemoryLib is not in use.
    EXPECT_GT(nFailures, 0u) << stretch.szWhat << ": no recording met a failed allocation";
  }
  ASSERT_EQ(CompareAll(), "") << "at the end";

  ASSERT_TRUE(m_pLibrary->Close()) << "dlclose left the module library mapped";
  // Then the blocks of the test's own: the handle's and the model's.
  m_pLibrary.reset();
  m_model.clear();
  const SMemorySnapshot after = ReadMemoryCounters();
  EXPECT_EQ(after.nLiveBlocks, m_before.nLiveBlocks)
      << "unloading left " << after.nLiveBlocks - m_before.nLiveBlocks << " blocks allocated";
  EXPECT_EQ(after.nLiveBytes, m_before.nLiveBytes);
}

class UnloadAllocationFailureTest : public testing::TestWithParam<SStoreShape> {};

TEST_P(UnloadAllocationFailureTest, AnUnloadThatMeetsAFailedAllocationStillFreesEverything) {
  if (!AccountingApplies())
    GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
  const SMemorySnapshot before = ReadMemoryCounters();
  bool bFailed = true;
  for (std::size_t nAllocations = 0; bFailed; ++nAllocations) {
    ASSERT_LT(nAllocations, MAX_ALLOCATIONS_PER_UNLOAD) << "the unload never goes through";
    {
      auto pLibrary = NModuleLoader::CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
      RecordShape(*pLibrary, GetParam());
      NAllocationFaults::FailAfter(nAllocations);
      const bool bClosed = pLibrary->Close();
      bFailed = NAllocationFaults::Disarm();
      ASSERT_TRUE(bClosed) << "dlclose left the module library mapped";
    }
    const SMemorySnapshot after = ReadMemoryCounters();
    ASSERT_EQ(after.nLiveBlocks, before.nLiveBlocks)
        << "with allocation " << nAllocations + 1 << " of the unload failing, it left "
        << after.nLiveBlocks - before.nLiveBlocks << " blocks allocated";
    ASSERT_EQ(after.nLiveBytes, before.nLiveBytes);
  }
}

// A small store, and large ones with their recordings grouped by key and with the keys in turn.
const SStoreShape UNLOADED_STORES[] = {
    {"SmallStore", 50, 7, false},
    {"KeysOneAfterTheOther", 20000, 100, true},
    {"KeysInTurn", 20000, 100, false},
};

INSTANTIATE_TEST_SUITE_P(Stores, UnloadAllocationFailureTest, testing::ValuesIn(UNLOADED_STORES),
                         ShapeName);

} // namespace
} // namespace NTestSupport
