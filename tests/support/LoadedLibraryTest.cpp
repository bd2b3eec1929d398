//===- tests/support/LoadedLibraryTest.cpp - A freshly loaded module library per test ===//
#include "tests/support/LoadedLibraryTest.h"

#include "tests/platform/Paths.h"

#include <utility>

namespace NTestSupport {

// Gives each test its own load of the module library and gathers what the enumeration callbacks
// report. The callbacks append to one static list, which each enumeration empties first and moves
// out at the end, so enumerations through these helpers must not be nested or run on several
// threads.
std::vector<SVisit> CLoadedLibraryTest::s_visits;
NModuleLoader::CModuleLibrary *CLoadedLibraryTest::s_pLibrary = nullptr;

void CLoadedLibraryTest::SetUp() {
  const std::string path = NPlatformTest::ModuleLibraryPath();
  ASSERT_FALSE(NModuleLoader::CModuleLibrary::IsMapped(path))
      << "an earlier test left the module library loaded";
  m_pLibrary = NModuleLoader::CModuleLibrary::Open(path);
  s_pLibrary = m_pLibrary.get();
  s_visits.clear();
}

void CLoadedLibraryTest::TearDown() {
  s_pLibrary = nullptr;
  s_visits.clear();
  if (m_pLibrary != nullptr) {
    EXPECT_TRUE(m_pLibrary->Close()) << "closing its last handle left the module library loaded";
    m_pLibrary.reset();
  }
}

void CLoadedLibraryTest::LogType(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  // The text is copied, but the two addresses own nothing and serve for comparing identity.
  s_visits.push_back({ToStd(typeName), factory, &typeName, typeName.c_str()});
}

void CLoadedLibraryTest::LogName(const nstl::basic_string<char> &typeName) {
  s_visits.push_back({ToStd(typeName), nullptr, &typeName, typeName.c_str()});
}

std::vector<SVisit> CLoadedLibraryTest::EnumerateTypes(std::string_view key) const {
  s_visits.clear();
  Registrator().EnumerateDelayedTypes(Bytes(key), &LogType);
  return std::exchange(s_visits, {});
}

std::vector<SVisit> CLoadedLibraryTest::EnumerateNameVisits(std::string_view key) const {
  s_visits.clear();
  Registrator().EnumerateDelayedTypeNames(Bytes(key), &LogName);
  return std::exchange(s_visits, {});
}

std::vector<std::string> CLoadedLibraryTest::EnumerateNames(std::string_view key) const {
  std::vector<std::string> names;
  for (const SVisit &visit : EnumerateNameVisits(key))
    names.push_back(visit.typeName);
  return names;
}

} // namespace NTestSupport
