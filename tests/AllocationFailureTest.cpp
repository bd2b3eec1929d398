//===- tests/AllocationFailureTest.cpp - A failed allocation leaves the store as it was ===//
//
// This host links a build of MemoryLib that fails allocations on request
// (tests/support/AllocationFaults.h), and the module library gets that MemoryLib, so its own
// operators are the ones that fail. What a recording does when they fail:
//
// - When memory runs out and stays out, it lets the memory library's std::bad_alloc through,
//   records nothing and loses nothing.
// - When one allocation fails alone: a recording copies its name first, if the name is not
//   empty, with the host string's throwing operator, and a failure there lets std::bad_alloc
//   through and records nothing. A failure of any later allocation is met by asking the memory
//   library's throwing operator once more, which then has the memory: the recording goes
//   through.
// - When memory comes back for one allocation after a failure, and then stays out, it lets
//   std::bad_alloc through and records nothing, and what it got in that moment is not lost:
//   each run of a recording copies the name first, and that copy meets memory out.
//
// Beyond that the tests know nothing of how the store is built. They fail the allocations of
// every recording in turn, the first, then the second, and so on, and after each failure compare
// the store with a model. The recordings cross the growth points any store has: hundreds of
// keys, lists of hundreds of entries, keys and names from 0 to 300 bytes. Whatever failed,
// unloading must then free every block. The unload tests fail each allocation an unload makes in
// turn, if it makes any, and unload right after a recording that memory came back for a moment:
// the unload must still free everything.
//
// On Windows an MSVC-built editor's memory library raises its std::bad_alloc as a system
// exception, which runs none of the clean-ups of the g++-built frames it passes. What the store
// promises must hold there too: the last test checks that the module library has no clean-up
// for an exception to skip.
//
//===----------------------------------------------------------------------------===//
#include "registrator/DelayedTypeRegistration.h"
#include "tests/support/AllocationFaults.h"
#include "tests/support/LoadedLibraryTest.h"
#include "tests/support/MemoryCounters.h"
#include "tests/support/StoreShape.h"
#include "tools/probe/Unix/ElfImage.h"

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
// No store serves this many new keys from what it holds already.
constexpr std::size_t MAX_NEW_KEYS = 10000;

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

// One recording of the stretches: the model of its key, what it records, and where it stands,
// for messages.
struct SRecording {
  SModelKey *pModel;
  SModelEntry entry;
  nstl::basic_string<char> name;
  std::string where;
};

// A way for allocations to fail, from the one after the first `nAllocations` of an attempt on.
struct SFault {
  const char *szWhat; // Followed by the number of the first allocation that fails.
  void (*pArm)(std::size_t nAllocations) noexcept;
};

const SFault STAYS_OUT = {"memory out from allocation", &NAllocationFaults::FailAllAfter};
const SFault ALONE = {"a lone failure of allocation", &NAllocationFaults::FailAfter};
const SFault BACK_FOR_A_MOMENT = {"memory back for one allocation after the failure of allocation",
                                  &NAllocationFaults::FailAfterThenStayOut};

// What an attempt at a recording did.
struct SAttempt {
  bool bThrew;  // It let std::bad_alloc through.
  bool bFailed; // It met a failed allocation.
};

class AllocationFailureTest : public CLoadedLibraryTest {
protected:
  void SetUp() override {
    if (!AccountingApplies())
      GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
    m_before = ReadMemoryCounters();
    CLoadedLibraryTest::SetUp();
  }

  /// Calls `record(recording)` for every recording of STRETCHES in turn, the model of a key made
  /// empty on the key's first recording; stops at a fatal failure. Returns, for each stretch, how
  /// many attempts met a failed allocation.
  template <class TRecord> std::vector<std::size_t> RecordStretches(TRecord &&record) {
    std::vector<std::size_t> failures;
    std::size_t nOrdinal = 0;
    for (const SStretch &stretch : STRETCHES) {
      const std::size_t nFailedBefore = m_nFailedAttempts;
      for (std::size_t nRound = 0; nRound < stretch.nEntriesPerKey; ++nRound) {
        for (std::size_t nKey = 0; nKey < stretch.nKeys; ++nKey, ++nOrdinal) {
          const std::string key = MakeKey(stretch.nKeySpace, nKey, stretch.nKeyLength);
          const auto [it, bNew] = m_model.try_emplace(key, SModelKey{Bytes(key), {}});
          SModelEntry entry{MakeName(nOrdinal, stretch.nNameLength), FACTORIES[nOrdinal % 3]};
          const SRecording recording{&it->second, entry, Bytes(entry.name),
                                     std::string(stretch.szWhat) + ", recording " +
                                         std::to_string(nOrdinal) + (bNew ? " (a new key)" : "")};
          record(recording);
          if (HasFatalFailure())
            return failures;
        }
      }
      failures.push_back(m_nFailedAttempts - nFailedBefore);
    }
    return failures;
  }

  /// Makes one pass of the stretches for each allocation of a recording, from the first on,
  /// each in a fresh store: pass n calls `attempt(recording, n, how)` for every recording, to
  /// fail allocation n + 1 of it in `fault`'s way, with `how` saying so. Ends with the first
  /// pass that meets no failure: no recording makes so many allocations. After each pass the
  /// store must match the model, and unloading must free every block.
  template <class TAttempt> void PassForEachAllocation(const SFault &fault, TAttempt &&attempt) {
    for (std::size_t nAllocations = 0;; ++nAllocations) {
      ASSERT_LT(nAllocations, MAX_ALLOCATIONS_PER_RECORDING)
          << "the recordings make allocations without end";
      std::size_t nFailures = 0;
      for (std::size_t nStretchFailures :
           RecordStretches([&, nAllocations](const SRecording &recording) {
             attempt(recording, nAllocations,
                     recording.where + ", " + Describe(fault, nAllocations));
           }))
        nFailures += nStretchFailures;
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_EQ(CompareAll(), "") << "at the end of the pass with "
                                  << Describe(fault, nAllocations);
      ASSERT_EQ(Unload(), "") << "after the pass with " << Describe(fault, nAllocations);
      if (nFailures == 0)
        return;
      m_pLibrary = NModuleLoader::CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
    }
  }

  static std::string Describe(const SFault &fault, std::size_t nAllocations) {
    return std::string(fault.szWhat) + " " + std::to_string(nAllocations + 1);
  }

  /// Records once, allocations failing in `fault`'s way after the first `nAllocations`.
  SAttempt TryRecord(const SRecording &recording, const SFault &fault, std::size_t nAllocations) {
    bool bThrew = false;
    fault.pArm(nAllocations);
    try {
      Library().RegisterMapEditorTypeDelayed(recording.pModel->key, recording.name,
                                             recording.entry.factory);
    } catch (const std::bad_alloc &) {
      bThrew = true;
    }
    const bool bFailed = NAllocationFaults::Disarm();
    m_nFailedAttempts += bFailed;
    return {bThrew, bFailed};
  }

  /// Checks that `attempt` let std::bad_alloc through if `bThrows` and it met a failure, and went
  /// through otherwise; and that the store then holds what it held before, or that and the
  /// recording, which the model takes.
  void ExpectOutcome(const SRecording &recording, const SAttempt &attempt, bool bThrows,
                     const std::string &how) {
    if (!attempt.bFailed)
      ASSERT_FALSE(attempt.bThrew) << how << ": std::bad_alloc without a failed allocation";
    else if (bThrows)
      ASSERT_TRUE(attempt.bThrew) << how << ": the recording went through";
    else
      ASSERT_FALSE(attempt.bThrew) << how << ": the recording let std::bad_alloc through";
    if (attempt.bThrew)
      ASSERT_EQ(CompareAll(), "") << how << ": the store changed";
    else
      ExpectRecorded(recording, how);
  }

  /// Records with no failure asked for; checks that the store holds the recording.
  void RecordPlainly(const SRecording &recording, const std::string &how) {
    Library().RegisterMapEditorTypeDelayed(recording.pModel->key, recording.name,
                                           recording.entry.factory);
    ExpectRecorded(recording, how);
  }

  /// Adds the recording to the model; checks that its key's list in the store matches.
  void ExpectRecorded(const SRecording &recording, const std::string &how) {
    recording.pModel->entries.push_back(recording.entry);
    ASSERT_EQ(Compare(*recording.pModel), "") << how << ", once it went through";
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

  /// Unloads the module library and drops the model. Empty if MemoryLib then holds the blocks it
  /// held before the library was loaded, and no others; else what is left.
  std::string Unload() {
    const bool bClosed = m_pLibrary->Close();
    // Then the blocks of the test's own: the handle's and the model's.
    m_pLibrary.reset();
    m_model.clear();
    const SMemorySnapshot after = ReadMemoryCounters();
    if (!bClosed)
      return "dlclose left the module library mapped";
    if (after.nLiveBlocks == m_before.nLiveBlocks && after.nLiveBytes == m_before.nLiveBytes)
      return {};
    return std::to_string(after.nLiveBlocks) + " blocks of " + std::to_string(after.nLiveBytes) +
           " bytes live, not " + std::to_string(m_before.nLiveBlocks) + " of " +
           std::to_string(m_before.nLiveBytes);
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
  std::size_t m_nFailedAttempts = 0;

  static std::vector<SModelEntry> *s_pExpected;
  static std::size_t s_nVisits;
  static std::string s_difference;
};
std::vector<SModelEntry> *AllocationFailureTest::s_pExpected = nullptr;
std::size_t AllocationFailureTest::s_nVisits = 0;
std::string AllocationFailureTest::s_difference;

TEST_F(AllocationFailureTest, ARecordingWhileMemoryStaysOutThrowsAndRecordsNothing) {
  {
    const std::vector<std::size_t> failures = RecordStretches([this](const SRecording &recording) {
      // Memory out from the first allocation on, then from the second on, and so on, until the
      // recording makes every allocation it needs.
      for (std::size_t nAllocations = 0;; ++nAllocations) {
        ASSERT_LT(nAllocations, MAX_ALLOCATIONS_PER_RECORDING)
            << recording.where << ": the recording never goes through";
        const SAttempt attempt = TryRecord(recording, STAYS_OUT, nAllocations);
        ExpectOutcome(recording, attempt, true,
                      recording.where + ", " + Describe(STAYS_OUT, nAllocations));
        if (HasFatalFailure() || !attempt.bThrew)
          return;
      }
    });
    ASSERT_FALSE(HasFatalFailure());
    // Without one failure a stretch proves nothing: the failing MemoryLib is not in use.
    for (std::size_t i = 0; i < failures.size(); ++i)
      EXPECT_GT(failures[i], 0u) << STRETCHES[i].szWhat << ": no recording met a failed allocation";
    ASSERT_EQ(CompareAll(), "") << "at the end";
  }
  ASSERT_EQ(Unload(), "");
}

TEST_F(AllocationFailureTest, ALoneFailedAllocationThrowsOnlyIfItCopiedTheName) {
  std::size_t nOvercome = 0;
  PassForEachAllocation(
      ALONE, [&](const SRecording &recording, std::size_t nAllocations, const std::string &how) {
        const bool bNameCopy = nAllocations == 0 && !recording.name.empty();
        const SAttempt attempt = TryRecord(recording, ALONE, nAllocations);
        ExpectOutcome(recording, attempt, bNameCopy, how);
        if (HasFatalFailure())
          return;
        nOvercome += attempt.bFailed && !bNameCopy;
        // Recorded after all, so that every pass grows the store alike.
        if (attempt.bThrew)
          RecordPlainly(recording, how + ", then with memory");
      });
  EXPECT_GT(nOvercome, 0u) << "no allocation after a name's copy failed";
}

TEST_F(AllocationFailureTest, MemoryBackForAMomentIsNotLostWhenTheRecordingThrows) {
  std::size_t nBack = 0;
  PassForEachAllocation(BACK_FOR_A_MOMENT, [&](const SRecording &recording,
                                               std::size_t nAllocations, const std::string &how) {
    // With no name to copy, what a second run needs beyond that moment's memory depends on how
    // the store grows.
    if (recording.name.empty())
      return RecordPlainly(recording, how + ", with no name");
    const SAttempt attempt = TryRecord(recording, BACK_FOR_A_MOMENT, nAllocations);
    ExpectOutcome(recording, attempt, true, how);
    nBack += attempt.bFailed && nAllocations > 0;
    // Not recorded again: what the moment gave is left as the recording left it, to later
    // recordings, and to the unload at the end of the pass.
  });
  EXPECT_GT(nBack, 0u) << "no allocation after a name's copy failed";
}

class UnloadTest : public testing::TestWithParam<SStoreShape> {};

TEST_P(UnloadTest, EachFailedAllocationStillFreesEverything) {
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

TEST_P(UnloadTest, MemoryBackForAMomentStillFreesEverything) {
  if (!AccountingApplies())
    GTEST_SKIP() << "a sanitizer or valgrind replaces the allocation operators";
  const SMemorySnapshot before = ReadMemoryCounters();
  {
    auto pLibrary = NModuleLoader::CModuleLibrary::Open(EDITOR_MODULE_LIBRARY_PATH);
    RecordShape(*pLibrary, GetParam());
    // New keys, each with its second allocation failing and memory back for one allocation after
    // that, until one makes a second allocation: a recording copies its name first, and the
    // store needs more for new keys sooner or later.
    bool bFailed = false;
    for (std::size_t nKey = 0; !bFailed; ++nKey) {
      ASSERT_LT(nKey, MAX_NEW_KEYS) << "new keys take no memory beyond their names";
      // Made before the failures are asked for: they are allocations too.
      const nstl::basic_string<char> key = Bytes("NewKey" + std::to_string(nKey));
      const nstl::basic_string<char> name = Bytes(MakeName(nKey, 40));
      bool bThrew = false;
      NAllocationFaults::FailAfterThenStayOut(1);
      try {
        pLibrary->RegisterMapEditorTypeDelayed(key, name, nullptr);
      } catch (const std::bad_alloc &) {
        bThrew = true;
      }
      bFailed = NAllocationFaults::Disarm();
      ASSERT_EQ(bThrew, bFailed) << "new key " << nKey
                                 << (bFailed ? ": the recording went through"
                                             : ": std::bad_alloc without a failed allocation");
    }
    ASSERT_TRUE(pLibrary->Close()) << "dlclose left the module library mapped";
  }
  const SMemorySnapshot after = ReadMemoryCounters();
  ASSERT_EQ(after.nLiveBlocks, before.nLiveBlocks)
      << "the unload left " << after.nLiveBlocks - before.nLiveBlocks << " blocks allocated";
  ASSERT_EQ(after.nLiveBytes, before.nLiveBytes);
}

// A small store, and large ones with their recordings grouped by key and with the keys in turn.
const SStoreShape UNLOADED_STORES[] = {
    {"SmallStore", 50, 7, false},
    {"KeysOneAfterTheOther", 20000, 100, true},
    {"KeysInTurn", 20000, 100, false},
    // Beyond the size below which the names go in the chunks' order whatever the recordings: the
    // unload's one allocation, its scratch, is there to fail.
    {"ManyKeysInTurn", 70000, 1000, false},
};

INSTANTIATE_TEST_SUITE_P(Stores, UnloadTest, testing::ValuesIn(UNLOADED_STORES), ShapeName);

// A clean-up, code that runs while an exception passes its frame (a destructor, say), ends by
// handing the exception on to _Unwind_Resume: a library without a reference to it has none.
TEST(UnwindingTest, TheModuleLibraryHasNoCleanUpForAnExceptionToSkip) {
  for (const NProbe::SElfSymbol &symbol :
       NProbe::CElfImage::OfFile(EDITOR_MODULE_LIBRARY_PATH).Symbols())
    EXPECT_FALSE(!symbol.bDefined && symbol.name == "_Unwind_Resume")
        << "a function of the module library cleans up as an exception passes it, which an "
           "exception of an MSVC-built editor's skips";
}

} // namespace
} // namespace NTestSupport
