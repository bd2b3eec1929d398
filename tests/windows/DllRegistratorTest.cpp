//===- tests/windows/DllRegistratorTest.cpp - Recording and enumerating through the DLL ===//
#include "tests/cases/KeyCases.h"
#include "tests/windows/support/LoadedDllTest.h"

#include <gmock/gmock.h>

#include <string>

namespace NWindowsTest {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class CUnit : public CObjectBase {};
// Only the address of this factory matters here: it is recorded and compared, not called.
CObjectBase *MakeTank() {
  return new CUnit;
}

using DllRegistratorTest = CLoadedDllTest;

TEST_F(DllRegistratorTest, EntriesComeBackInRecordingOrderAndUnknownKeysStayUnknown) {
  EXPECT_THAT(EnumerateNames("Units"), IsEmpty());
  Record("Units", "A", &MakeTank);
  Record("Buildings", "X");
  Record("Units", "B");
  // Repeats a name already under the key, this time without a factory; the store must keep it as a
  // third entry rather than merge or replace the first.
  Record("Units", "A");
  const auto types = EnumerateTypes("Units");
  // Must be an assertion that ends the test, since the lines below index into the list.
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].factory, &MakeTank);
  // Index 1 is "B", because "X" went to the other key; recorded without a factory, it comes back
  // with a null one.
  EXPECT_EQ(types[1].factory, nullptr);
  EXPECT_THAT(EnumerateNames("Units"), ElementsAre("A", "B", "A"));
  EXPECT_THAT(EnumerateNames("Buildings"), ElementsAre("X"));
}

class DllKeyMatchTest : public CLoadedDllTest,
                        public testing::WithParamInterface<NTestCases::SKeyPair> {};

TEST_P(DllKeyMatchTest, KeysMatchByLengthAndBytes) {
  const NTestCases::SKeyPair &pair = GetParam();
  Record(pair.recordedKey, "CTank");
  if (pair.bSameKey) {
    EXPECT_THAT(EnumerateNames(pair.askedKey), ElementsAre("CTank"))
        << "the asked key should match the recorded one";
  } else {
    EXPECT_THAT(EnumerateNames(pair.askedKey), IsEmpty())
        << "the asked key should be a key of its own";
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, DllKeyMatchTest, testing::ValuesIn(NTestCases::KEY_PAIRS));

TEST_F(DllRegistratorTest, HandedOverNamesStayInPlaceWhileTheStoreGrows) {
  Record("Units", "CTank");
  // Keeps pointers to the names inside the store, not copies, so the checks below can tell whether
  // growth moved them.
  const auto before = EnumerateTypes("Units");
  // Each round lengthens the list under "Units" and also adds a new key, so both the list and the
  // set of keys grow.
  for (int i = 0; i < 2000; ++i) {
    Record("Units", "more" + std::to_string(i));
    Record("key" + std::to_string(i), "other");
  }
  const auto after = EnumerateTypes("Units");
  ASSERT_EQ(after.size(), 2001u);
  EXPECT_EQ(after[0].pStoredName, before[0].pStoredName) << "the stored name moved";
  // Reads through the pointer taken before the growth, so the old address must still hold the
  // text.
  EXPECT_EQ(std::string(before[0].pStoredName->c_str()), "CTank");
  EXPECT_THAT(EnumerateNames("key1999"), ElementsAre("other"));
}

// Visitors that record while the walk runs.
class DllRecordingVisitorTest : public CLoadedDllTest {
protected:
  static void RecordLateOnFirstCall(const nstl::basic_string<char> &typeName) {
    LogName(typeName);
    // The visit is logged first, so the size is 1 only during the first call. Without this
    // condition every visit would add an entry that the same walk then reaches, and the walk would
    // not end.
    if (s_visits.size() == 1)
      s_pDll->Register()("Units", "CLate", nullptr);
  }

  // Each call adds twenty new keys, so the map grows several times during one walk.
  static void RecordNewKeysOnEveryCall(const nstl::basic_string<char> &typeName) {
    // Logging first numbers the keys from 1: the first visit records new1/0 to new1/19.
    LogName(typeName);
    for (int i = 0; i < 20; ++i)
      s_pDll->Register()(Bytes("new" + std::to_string(s_visits.size()) + "/" + std::to_string(i)),
                         "CNew", nullptr);
  }
};

TEST_F(DllRecordingVisitorTest, AnEntryRecordedUnderTheWalkedKeyIsReachedByTheSameWalk) {
  Record("Units", "A");
  Record("Units", "B");
  Registrator().EnumerateDelayedTypeNames("Units", &RecordLateOnFirstCall);
  EXPECT_THAT(VisitedNames(), ElementsAre("A", "B", "CLate"));
}

TEST_F(DllRecordingVisitorTest, RecordingsUnderNewKeysDoNotDisturbTheWalk) {
  for (const char *szName : {"A", "B", "C", "D", "E"})
    Record("Units", szName);
  Registrator().EnumerateDelayedTypeNames("Units", &RecordNewKeysOnEveryCall);
  EXPECT_THAT(VisitedNames(), ElementsAre("A", "B", "C", "D", "E"));
  // Five visits of twenty keys make 100, and new5/19 is the last of them.
  EXPECT_THAT(EnumerateNames("new5/19"), ElementsAre("CNew"));
}

} // namespace
} // namespace NWindowsTest
