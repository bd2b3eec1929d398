//===- tests/windows/support/LoadedDllTest.cpp - A freshly loaded module DLL per test ===//
#include "tests/windows/support/LoadedDllTest.h"

#include <utility>

namespace NWindowsTest {

std::vector<SVisit> CLoadedDllTest::s_visits;
const CEditorModuleDll *CLoadedDllTest::s_pDll = nullptr;

void CLoadedDllTest::SetUp() {
  // If the DLL were still loaded, the constructor below would only add a reference to it and the
  // test would see types recorded earlier. The assertion returns from SetUp with m_pDll still
  // null.
  ASSERT_FALSE(CModuleDll::IsLoaded(CEditorModuleDll::FILE_NAME))
      << "an earlier test left the module DLL loaded";
  m_pDll = std::make_unique<CEditorModuleDll>();
  s_pDll = m_pDll.get();
  s_visits.clear();
}

void CLoadedDllTest::TearDown() {
  s_pDll = nullptr;
  s_visits.clear();
  // Null when SetUp stopped early, since the framework runs TearDown even then.
  if (m_pDll != nullptr) {
    // Freed by hand because the destructor discards the result of Free.
    EXPECT_TRUE(m_pDll->Free()) << "FreeLibrary left the module DLL in the process";
    m_pDll.reset();
  }
}

void CLoadedDllTest::LogType(const nstl::basic_string<char> &typeName, ObjectFactory factory) {
  // Copied by length, so NUL bytes inside a name survive. The stored address points at the
  // registrator's string and must not be followed once the DLL is freed.
  s_visits.push_back({std::string(typeName.c_str(), typeName.size()), factory, &typeName});
}

void CLoadedDllTest::LogName(const nstl::basic_string<char> &typeName) {
  LogType(typeName, nullptr);
}

std::vector<std::string> CLoadedDllTest::VisitedNames() {
  std::vector<std::string> names;
  for (const SVisit &visit : s_visits)
    names.push_back(visit.typeName);
  return names;
}

std::vector<SVisit> CLoadedDllTest::EnumerateTypes(std::string_view key) const {
  s_visits.clear();
  Registrator().EnumerateDelayedTypes(Bytes(key), &LogType);
  return std::exchange(s_visits, {});
}

std::vector<std::string> CLoadedDllTest::EnumerateNames(std::string_view key) const {
  s_visits.clear();
  Registrator().EnumerateDelayedTypeNames(Bytes(key), &LogName);
  std::vector<std::string> names = VisitedNames();
  s_visits.clear();
  return names;
}

} // namespace NWindowsTest
