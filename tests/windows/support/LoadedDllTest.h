//===- tests/windows/support/LoadedDllTest.h - A freshly loaded module DLL per test -*- C++ -*-===//
#pragma once

#include "tests/windows/support/ModuleDll.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace NWindowsTest {

/// An nstl string holding exactly the bytes of `bytes`, NUL bytes included.
inline nstl::basic_string<char> Bytes(std::string_view bytes) {
  return nstl::basic_string<char>(bytes.data(), bytes.size());
}

/// One call of a logging visitor.
struct SVisit {
  std::string typeName;
  ObjectFactory factory;                       // Null for name visits.
  const nstl::basic_string<char> *pStoredName; // The registrator's copy, as handed over.
};

/// Loads EditorModuleRTS.dll afresh for every test (a new, empty store), bound by the MSVC
/// names, and checks at the end that FreeLibrary took it out of the process.
class CLoadedDllTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  const IEditorModuleRegistrator &Registrator() const {
    return *m_pDll->GetEditorModuleRegistrator();
  }
  void Record(std::string_view key, std::string_view typeName, ObjectFactory factory = nullptr) {
    m_pDll->Register()(Bytes(key), Bytes(typeName), factory);
  }

  /// Every visit of EnumerateDelayedTypes(key), in order.
  std::vector<SVisit> EnumerateTypes(std::string_view key) const;
  /// The names that EnumerateDelayedTypeNames(key) hands over, in order.
  std::vector<std::string> EnumerateNames(std::string_view key) const;

  /// The logging visitors append here; plain functions cannot capture.
  static std::vector<SVisit> s_visits;
  /// The DLL under test, for visitors that record while a walk runs.
  static const CEditorModuleDll *s_pDll;

  static void LogType(const nstl::basic_string<char> &typeName, ObjectFactory factory);
  static void LogName(const nstl::basic_string<char> &typeName);
  static std::vector<std::string> VisitedNames();

  std::unique_ptr<CEditorModuleDll> m_pDll;
};

} // namespace NWindowsTest
