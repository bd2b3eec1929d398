//===- tests/RegistratorTest.cpp - Recording and enumerating delayed types -------===//
#include "registrator/EditorModuleRegistrator.h"
#include "registrator/KeyTableImpl.h"
#include "tests/cases/KeyCases.h"
#include "tests/support/LoadedLibraryTest.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

namespace NTestSupport {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::literals;

class CUnit : public CObjectBase {};
CObjectBase *MakeTank() {
  return new CUnit;
}
CObjectBase *MakeScout() {
  return new CUnit;
}

// The module library, through its entries. The key cases below drive it as they drive the key
// table.
class RegistratorTest : public CLoadedLibraryTest {
public:
  using CLoadedLibraryTest::EnumerateNames;
  using CLoadedLibraryTest::Record;
};

// The key cases, each written once for every store that keeps keys: the module library and the
// key table with each hash (KeyTableTest, KeyTableMatchTest). A store records with Record(key,
// name) and hands over the names under a key with EnumerateNames(key).

// Keys match by length and bytes: case and embedded NUL bytes matter.
template <class TStore>
void ExpectKeysMatchByLengthAndBytes(TStore &store, const NTestCases::SKeyPair &pair) {
  store.Record(pair.recordedKey, "CTank");
  const auto names = store.EnumerateNames(pair.askedKey);
  if (pair.bSameKey) {
    EXPECT_THAT(names, ElementsAre("CTank")) << "the asked key should match the recorded one";
  } else {
    EXPECT_THAT(names, IsEmpty()) << "the asked key should be a key of its own";
  }
}

// Recordings one after the other under the two keys, in runs and in turn: a recording that
// takes the last one's key for its own loses its entry to the other key's list.
template <class TStore>
void ExpectRecordingsInRunsAndInTurnGoToTheirOwnKey(TStore &store,
                                                    const NTestCases::SKeyPair &pair) {
  const std::pair<std::string_view, std::string_view> recordings[] = {
      {pair.recordedKey, "1"}, {pair.recordedKey, "2"}, {pair.askedKey, "3"},
      {pair.askedKey, "4"},    {pair.recordedKey, "5"}, {pair.askedKey, "6"}};
  for (const auto &[key, name] : recordings)
    store.Record(key, name);
  if (pair.bSameKey) {
    EXPECT_THAT(store.EnumerateNames(pair.recordedKey), ElementsAre("1", "2", "3", "4", "5", "6"));
  } else {
    EXPECT_THAT(store.EnumerateNames(pair.recordedKey), ElementsAre("1", "2", "5"));
    EXPECT_THAT(store.EnumerateNames(pair.askedKey), ElementsAre("3", "4", "6"));
  }
}

template <class TStore> void ExpectManyKeysEachKeepTheirOwnEntriesInOrder(TStore &store) {
  constexpr int KEYS = 1000; // Far past the ten keys the store starts with.
  constexpr int ROUNDS = 5;
  for (int round = 0; round < ROUNDS; ++round)
    for (int key = 0; key < KEYS; ++key)
      store.Record("key" + std::to_string(key),
                   "type" + std::to_string(key) + "/" + std::to_string(round));
  for (int key = 0; key < KEYS; ++key) {
    std::vector<std::string> expected;
    for (int round = 0; round < ROUNDS; ++round)
      expected.push_back("type" + std::to_string(key) + "/" + std::to_string(round));
    ASSERT_EQ(store.EnumerateNames("key" + std::to_string(key)), expected) << "key" << key;
  }
}

template <class TStore> void ExpectKeysThatShareTheirFirstBytesToStayApart(TStore &store) {
  // Keys that are prefixes of one another: all of those of eight bytes or more begin alike, so
  // they differ only in their length and their later bytes; some are longer than a block of the
  // store, and two are longer than any length a slot tells apart.
  std::string bytes;
  while (bytes.size() < 70001)
    bytes += "KeyPrefix/" + std::to_string(bytes.size());
  std::vector<std::string> keys;
  for (std::size_t nLength : {0, 1, 7, 8, 9, 16, 17, 4095, 5000, 65534, 65535, 65536, 70000})
    keys.push_back(bytes.substr(0, nLength));
  // More entries under each key than the largest chunk holds, and enough other keys that the
  // table grows while the long keys are in it.
  constexpr int ROUNDS = 300;
  for (int round = 0; round < ROUNDS; ++round) {
    for (std::size_t k = 0; k < keys.size(); ++k)
      store.Record(keys[k], std::to_string(k) + "/" + std::to_string(round));
    store.Record("other" + std::to_string(round), "COther");
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::vector<std::string> expected;
    for (int round = 0; round < ROUNDS; ++round)
      expected.push_back(std::to_string(k) + "/" + std::to_string(round));
    ASSERT_EQ(store.EnumerateNames(keys[k]), expected)
        << "the key of " << keys[k].size() << " bytes";
  }
  EXPECT_THAT(store.EnumerateNames(bytes.substr(0, 70001)), IsEmpty())
      << "a key one byte longer than a recorded one is a key of its own";
}

TEST_F(RegistratorTest, TheRegistratorIsOneObjectForTheWholeLoad) {
  const IEditorModuleRegistrator *pFirst = Library().GetEditorModuleRegistrator();
  ASSERT_NE(pFirst, nullptr);
  Record("Units", "CTank");
  EXPECT_EQ(Library().GetEditorModuleRegistrator(), pFirst);
}

TEST_F(RegistratorTest, EnumeratingAnUnknownKeyCallsNothingAndCreatesNothing) {
  EXPECT_THAT(EnumerateTypes("Units"), IsEmpty());
  EXPECT_THAT(EnumerateNames("Units"), IsEmpty());
  Record("Units", "CTank");
  EXPECT_THAT(EnumerateNames("Units"), ElementsAre("CTank"))
      << "enumerating the key before its first recording must not have added an entry";
}

TEST_F(RegistratorTest, EntriesComeBackInRecordingOrderWhateverIsRecordedInBetween) {
  Record("Units", "A");
  Record("Buildings", "X");
  Record("Units", "B");
  Record("Props", "Y");
  Record("Buildings", "Z");
  Record("Units", "C");
  EXPECT_THAT(EnumerateNames("Units"), ElementsAre("A", "B", "C"));
  EXPECT_THAT(EnumerateNames("Buildings"), ElementsAre("X", "Z"));
  EXPECT_THAT(EnumerateNames("Props"), ElementsAre("Y"));
}

TEST_F(RegistratorTest, EveryRecordingIsAnEntryOfItsOwnDuplicatesIncluded) {
  Record("Units", "CTank", &MakeTank);
  Record("Units", "CTank", &MakeScout);
  Record("Units", "CTank", &MakeTank);
  const auto visits = EnumerateTypes("Units");
  ASSERT_EQ(visits.size(), 3u);
  EXPECT_EQ(visits[1].factory, &MakeScout);
  for (const SVisit &visit : visits)
    EXPECT_EQ(visit.typeName, "CTank");
}

TEST_F(RegistratorTest, FactoriesArePassedOnUnchangedAndNamesAloneMatchThem) {
  Record("Units", "CTank", &MakeTank);
  Record("Units", "CDecoy", nullptr);
  Record("Units", "CScout", &MakeScout);
  const auto types = EnumerateTypes("Units");
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].factory, &MakeTank);
  EXPECT_EQ(types[1].factory, nullptr);
  EXPECT_EQ(types[2].factory, &MakeScout);

  const auto names = EnumerateNameVisits("Units");
  ASSERT_EQ(names.size(), types.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].typeName, types[i].typeName) << "entry " << i;
    EXPECT_EQ(names[i].pStoredName, types[i].pStoredName)
        << "both enumerations must hand over the same stored name for entry " << i;
  }
}

TEST_F(RegistratorTest, EmptyKeysEmptyNamesAndNullFactoriesAreRecordedLikeAnyOther) {
  Record("", "CUnnamedKey", &MakeTank);
  Record("Units", "", nullptr);
  Record("", "", nullptr);
  EXPECT_THAT(EnumerateNames(""), ElementsAre("CUnnamedKey", ""));
  const auto types = EnumerateTypes("Units");
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].typeName, "");
  EXPECT_STREQ(types[0].pStoredBytes, "") << "an empty stored name is still NUL-terminated";
}

TEST_F(RegistratorTest, TheRegistratorKeepsCopiesOfTheCallersStrings) {
  {
    std::string key = "Units";
    std::string name = "CTank";
    auto nstlKey = Bytes(key);
    auto nstlName = Bytes(name);
    Library().RegisterMapEditorTypeDelayed(nstlKey, nstlName, nullptr);
    // The caller's strings die here.
  }
  Record("Buildings", "CBarracks"); // Reuses the freed memory, if anything does.
  EXPECT_THAT(EnumerateNames("Units"), ElementsAre("CTank"));
}

class KeyMatchTest : public RegistratorTest,
                     public testing::WithParamInterface<NTestCases::SKeyPair> {};

TEST_P(KeyMatchTest, KeysMatchByLengthAndBytes) {
  ExpectKeysMatchByLengthAndBytes(*this, GetParam());
}

TEST_P(KeyMatchTest, RecordingsInRunsAndInTurnGoToTheirOwnKey) {
  ExpectRecordingsInRunsAndInTurnGoToTheirOwnKey(*this, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMatchTest, testing::ValuesIn(NTestCases::KEY_PAIRS));

TEST_F(RegistratorTest, NamesWithEmbeddedNulBytesComeBackWhole) {
  Record("Units", "C\0Tank"sv);
  EXPECT_THAT(EnumerateNames("Units"), ElementsAre("C\0Tank"s));
}

TEST_F(RegistratorTest, ManyKeysEachKeepTheirOwnEntriesInOrder) {
  ExpectManyKeysEachKeepTheirOwnEntriesInOrder(*this);
}

TEST_F(RegistratorTest, KeysThatShareTheirFirstBytesStayApartAtEveryLengthAndListSize) {
  ExpectKeysThatShareTheirFirstBytesToStayApart(*this);
}

TEST_F(RegistratorTest, HandedOverNamesStayInPlaceWhileTheStoreGrows) {
  Record("Units", "CTank");
  Record("Units", "CScout");
  const auto before = EnumerateTypes("Units");
  for (int i = 0; i < 2000; ++i) {
    Record("Units", "more" + std::to_string(i));
    Record("key" + std::to_string(i), "other");
  }
  const auto after = EnumerateTypes("Units");
  ASSERT_EQ(after.size(), 2002u);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].pStoredName, before[i].pStoredName) << "entry " << i << " moved";
    EXPECT_EQ(after[i].pStoredBytes, before[i].pStoredBytes) << "entry " << i << "'s bytes moved";
    EXPECT_EQ(ToStd(*before[i].pStoredName), before[i].typeName)
        << "the name handed over earlier must still read the same";
  }
}

// Visitors that record while the walk runs.
class RecordingVisitorTest : public CLoadedLibraryTest {
protected:
  static void RecordLateOnFirstCall(const nstl::basic_string<char> &typeName, ObjectFactory) {
    LogName(typeName);
    if (s_visits.size() == 1)
      s_pLibrary->RegisterMapEditorTypeDelayed("Units", "CLate", nullptr);
  }

  // Each call adds twenty new keys, so the map grows several times during one walk.
  static void RecordNewKeysOnEveryCall(const nstl::basic_string<char> &typeName) {
    LogName(typeName);
    for (int i = 0; i < 20; ++i)
      s_pLibrary->RegisterMapEditorTypeDelayed(
          Bytes("new" + std::to_string(s_visits.size()) + "/" + std::to_string(i)), "CNew",
          nullptr);
  }

  // The first thirty calls add twenty new keys each and one entry under the walked key: the
  // walk must find its list's count where the growing table has moved it.
  static void RecordUnderWalkedAndNewKeys(const nstl::basic_string<char> &typeName) {
    RecordNewKeysOnEveryCall(typeName);
    if (s_visits.size() <= 30)
      s_pLibrary->RegisterMapEditorTypeDelayed(
          "Units", Bytes("late" + std::to_string(s_visits.size())), nullptr);
  }

  static void RecordUnderWalkedKeyWhileTailIsFull(const nstl::basic_string<char> &typeName) {
    LogName(typeName);
    if (ToStd(typeName).starts_with("seed") && s_visits.size() <= 8)
      s_pLibrary->RegisterMapEditorTypeDelayed(
          "Units", Bytes("late" + std::to_string(s_visits.size())), nullptr);
  }
};

TEST_F(RecordingVisitorTest, AnEntryRecordedUnderTheWalkedKeyIsReachedByTheSameWalk) {
  Record("Units", "A");
  Record("Units", "B");
  Record("Units", "C");
  Registrator().EnumerateDelayedTypes("Units", &RecordLateOnFirstCall);
  std::vector<std::string> seen;
  for (const SVisit &visit : s_visits)
    seen.push_back(visit.typeName);
  EXPECT_THAT(seen, ElementsAre("A", "B", "C", "CLate"));
  EXPECT_THAT(EnumerateNames("Units"), ElementsAre("A", "B", "C", "CLate"));
}

TEST_F(RecordingVisitorTest, RecordingsUnderTheWalkedKeyAtEveryVisitAreAllReached) {
  // Each seed visited adds one entry at the tail, whether the tail has room left or not.
  for (int i = 1; i <= 8; ++i)
    Record("Units", "seed" + std::to_string(i));
  Registrator().EnumerateDelayedTypeNames("Units", &RecordUnderWalkedKeyWhileTailIsFull);
  std::vector<std::string> expected;
  for (int i = 1; i <= 8; ++i)
    expected.push_back("seed" + std::to_string(i));
  for (int i = 1; i <= 8; ++i)
    expected.push_back("late" + std::to_string(i));
  std::vector<std::string> seen;
  for (const SVisit &visit : s_visits)
    seen.push_back(visit.typeName);
  EXPECT_EQ(seen, expected);
}

TEST_F(RecordingVisitorTest, RecordingsUnderNewKeysDoNotDisturbTheWalk) {
  for (const char *szName : {"A", "B", "C", "D", "E"})
    Record("Units", szName);
  Registrator().EnumerateDelayedTypeNames("Units", &RecordNewKeysOnEveryCall);
  std::vector<std::string> seen;
  for (const SVisit &visit : s_visits)
    seen.push_back(visit.typeName);
  EXPECT_THAT(seen, ElementsAre("A", "B", "C", "D", "E"));
  EXPECT_THAT(EnumerateNames("new3/19"), ElementsAre("CNew"));
  EXPECT_THAT(EnumerateNames("Units"), ElementsAre("A", "B", "C", "D", "E"));
}

TEST_F(RecordingVisitorTest, RecordingsUnderTheWalkedKeyWhileTheTableGrowsAreAllReached) {
  for (const char *szName : {"A", "B", "C"})
    Record("Units", szName);
  Registrator().EnumerateDelayedTypeNames("Units", &RecordUnderWalkedAndNewKeys);
  std::vector<std::string> expected = {"A", "B", "C"};
  for (int i = 1; i <= 30; ++i)
    expected.push_back("late" + std::to_string(i));
  std::vector<std::string> seen;
  for (const SVisit &visit : s_visits)
    seen.push_back(visit.typeName);
  EXPECT_EQ(seen, expected) << "the walk must reach every entry recorded under its key";
  EXPECT_EQ(EnumerateNames("Units"), expected);
  EXPECT_THAT(EnumerateNames("new30/19"), ElementsAre("CNew"));
}

// The registrator's dispatch slots as an editor built against the interface calls them: the
// object's first word points at slot 0, and each slot takes the object as its first argument.
using TypesSlot = void (*)(const IEditorModuleRegistrator *, const nstl::basic_string<char> &,
                           DelayedTypeVisitor);
using NamesSlot = void (*)(const IEditorModuleRegistrator *, const nstl::basic_string<char> &,
                           DelayedTypeNameVisitor);

template <class TSlot>
#if defined(__clang__)
// The call bypasses the language on purpose: it goes through the raw table.
__attribute__((no_sanitize("function")))
#endif
void CallSlot(const IEditorModuleRegistrator *pRegistrator, std::size_t nSlot,
              const nstl::basic_string<char> &key, auto visitor) {
  void *const *pSlots = *reinterpret_cast<void *const *const *>(pRegistrator);
  reinterpret_cast<TSlot>(pSlots[nSlot])(pRegistrator, key, visitor);
}

TEST_F(RegistratorTest, DispatchSlotsHoldTheEnumerationsInContractOrder) {
  Record("Units", "CTank", &MakeTank);
  CallSlot<TypesSlot>(&Registrator(), 0, "Units", &LogType);
  ASSERT_EQ(s_visits.size(), 1u) << "slot 0 should be EnumerateDelayedTypes";
  EXPECT_EQ(s_visits[0].typeName, "CTank");
  EXPECT_EQ(s_visits[0].factory, &MakeTank) << "slot 0 should pass the factory";

  s_visits.clear();
  CallSlot<NamesSlot>(&Registrator(), 1, "Units", &LogName);
  ASSERT_EQ(s_visits.size(), 1u) << "slot 1 should be EnumerateDelayedTypeNames";
  EXPECT_EQ(s_visits[0].typeName, "CTank");
}

// The key table in this process, with the store's hash and with one that sends every key to one
// slot and one tag. No two keys of the cases collide under the store's hash; under the other,
// the comparison of lengths and bytes is all that tells them apart.
struct SOneSlotHash {
  static std::uint64_t Hash(std::uint64_t, std::size_t, const char *) noexcept { return 0; }
};

/// A key table, recorded into and enumerated as the key cases do.
class IKeyTableStore {
public:
  virtual ~IKeyTableStore() = default;
  virtual void Record(std::string_view key, std::string_view typeName) = 0;
  virtual std::vector<std::string> EnumerateNames(std::string_view key) const = 0;
};

template <class THash> class CKeyTableStore final : public IKeyTableStore {
public:
  void Record(std::string_view key, std::string_view typeName) override {
    m_table.Append(key, Bytes(typeName), nullptr);
  }
  std::vector<std::string> EnumerateNames(std::string_view key) const override {
    std::vector<std::string> names;
    m_table.Walk(
        key, [&names](const DelayedTypeEntry &entry) { names.push_back(ToStd(entry.typeName)); });
    return names;
  }

private:
  CBasicKeyTable<THash> m_table{CEditorModuleRegistrator::INITIAL_KEY_CAPACITY};
};

/// A hash of the key table's, and how to make an empty table of it.
struct SHashCase {
  const char *szName;
  std::unique_ptr<IKeyTableStore> (*pMakeStore)();

  friend void PrintTo(const SHashCase &hash, std::ostream *pStream) { *pStream << hash.szName; }
};

template <class THash> std::unique_ptr<IKeyTableStore> MakeKeyTableStore() {
  return std::make_unique<CKeyTableStore<THash>>();
}

const SHashCase HASHES[] = {{"StoreHash", &MakeKeyTableStore<NKeyHash::SHash>},
                            {"OneSlotHash", &MakeKeyTableStore<SOneSlotHash>}};

class KeyTableTest : public testing::TestWithParam<SHashCase> {};

TEST_P(KeyTableTest, ManyKeysEachKeepTheirOwnEntriesInOrder) {
  ExpectManyKeysEachKeepTheirOwnEntriesInOrder(*GetParam().pMakeStore());
}

TEST_P(KeyTableTest, KeysThatShareTheirFirstBytesStayApartAtEveryLengthAndListSize) {
  ExpectKeysThatShareTheirFirstBytesToStayApart(*GetParam().pMakeStore());
}

INSTANTIATE_TEST_SUITE_P(Hashes, KeyTableTest, testing::ValuesIn(HASHES),
                         [](const testing::TestParamInfo<SHashCase> &info) {
                           return std::string(info.param.szName);
                         });

class KeyTableMatchTest
    : public testing::TestWithParam<std::tuple<SHashCase, NTestCases::SKeyPair>> {};

TEST_P(KeyTableMatchTest, KeysMatchByLengthAndBytes) {
  const auto &[hash, pair] = GetParam();
  ExpectKeysMatchByLengthAndBytes(*hash.pMakeStore(), pair);
}

TEST_P(KeyTableMatchTest, RecordingsInRunsAndInTurnGoToTheirOwnKey) {
  const auto &[hash, pair] = GetParam();
  ExpectRecordingsInRunsAndInTurnGoToTheirOwnKey(*hash.pMakeStore(), pair);
}

// Named by the hash and the pair's place among the key cases, which Combine runs through for
// each hash.
INSTANTIATE_TEST_SUITE_P(Hashes, KeyTableMatchTest,
                         testing::Combine(testing::ValuesIn(HASHES),
                                          testing::ValuesIn(NTestCases::KEY_PAIRS)),
                         [](const testing::TestParamInfo<KeyTableMatchTest::ParamType> &info) {
                           return std::string(std::get<0>(info.param).szName) + "_" +
                                  std::to_string(info.index % NTestCases::KEY_PAIRS.size());
                         });

} // namespace
} // namespace NTestSupport
