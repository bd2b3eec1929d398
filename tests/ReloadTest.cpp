//===- tests/ReloadTest.cpp - Reloading the libraries leaves the process as it was ---===//
//
// An editor reloads its module libraries in a plug-in author's edit-build-reload loop, or on a
// project switch. Whatever a load takes, the libraries' own code or the runtime linked into
// them, the unload must give back: else the editor runs out of memory after enough reloads.
//
//===----------------------------------------------------------------------------===//
#include "tests/platform/EditorSession.h"
#include "tests/platform/ProcessFootprint.h"

#include <gtest/gtest.h>

#include <string>

namespace NPlatformTest {
namespace {

constexpr int TYPES = 1000;
constexpr int KEYS = 37;

int s_nVisits = 0;

void CountType(const nstl::basic_string<char> &, ObjectFactory) {
  ++s_nVisits;
}
void CountName(const nstl::basic_string<char> &) {
  ++s_nVisits;
}

nstl::basic_string<char> Key(int nKey) {
  const std::string key =
      "a key of the reload test, long enough for a buffer #" + std::to_string(nKey);
  return nstl::basic_string<char>(key.c_str(), key.size());
}

// One reload as an editor does it: load the module library with a provider, record, walk every
// key with both visitors, unload. Fails the test if a walk misses a type or a library stays.
void RunSession() {
  CEditorSession session;
  s_nVisits = 0;
  session.Registrator().EnumerateDelayedTypes("Units", CountType);
  ASSERT_EQ(s_nVisits, 3) << "the provider's Units, recorded while it loaded, once each";
  for (int i = 0; i < TYPES; ++i) {
    const std::string typeName = "a type name long enough for a buffer #" + std::to_string(i);
    session.Record(Key(i % KEYS), nstl::basic_string<char>(typeName.c_str(), typeName.size()),
                   nullptr);
  }
  s_nVisits = 0;
  for (int nKey = 0; nKey < KEYS; ++nKey) {
    session.Registrator().EnumerateDelayedTypes(Key(nKey), CountType);
    session.Registrator().EnumerateDelayedTypeNames(Key(nKey), CountName);
  }
  ASSERT_EQ(s_nVisits, 2 * TYPES);
  ASSERT_TRUE(session.Unload()) << "a library stayed in the process after its unload";
}

// How much of a figure the reloads after the first may leave, over the 200 of the test: what the
// heaps and the address space round to, not what a reload takes. Keeping 82 bytes of the heap
// a reload, a page of private memory every 12 reloads or a region every 66 would fail.
constexpr std::size_t HEAP_SLACK = 16 * 1024;
constexpr std::size_t PRIVATE_SLACK = 64 * 1024;
constexpr std::size_t REGION_SLACK = 2;

TEST(ReloadTest, ReloadsLeaveTheProcessWhereTheFirstReloadsLeftIt) {
  // The first reloads may leave what stays for good: the loader's caches, the heaps' free lists
  // at their working size.
  constexpr int WARM_UP = 20;
  constexpr int CYCLES = 200;
  for (int i = 0; i < WARM_UP; ++i)
    ASSERT_NO_FATAL_FAILURE(RunSession()) << "reload " << i;
  const SProcessFootprint before = ReadProcessFootprint();
  for (int i = 0; i < CYCLES; ++i)
    ASSERT_NO_FATAL_FAILURE(RunSession()) << "reload " << WARM_UP + i;
  const SProcessFootprint after = ReadProcessFootprint();

  EXPECT_EQ(after.nModules, before.nModules) << "modules loaded, after " << CYCLES << " reloads";
  EXPECT_EQ(after.nHandles, before.nHandles) << "handles open, after " << CYCLES << " reloads";
  if (const char *szWhyNot = WhyMemoryFiguresDoNotApply()) {
    GTEST_SKIP() << "memory figures not checked: " << szWhyNot;
  }
  EXPECT_LE(after.nRegions, before.nRegions + REGION_SLACK)
      << "regions of the address space in use went from " << before.nRegions << " to "
      << after.nRegions << " over " << CYCLES << " reloads";
  EXPECT_LE(after.nHeapBytes, before.nHeapBytes + HEAP_SLACK)
      << "the heaps' bytes in use grew by " << after.nHeapBytes - before.nHeapBytes << " over "
      << CYCLES << " reloads, " << (after.nHeapBytes - before.nHeapBytes) / CYCLES << " a reload";
  EXPECT_LE(after.nPrivateBytes, before.nPrivateBytes + PRIVATE_SLACK)
      << "private memory grew by " << after.nPrivateBytes - before.nPrivateBytes << " bytes over "
      << CYCLES << " reloads";
}

} // namespace
} // namespace NPlatformTest
