//===- tests/support/LoadedLibraryTest.h - A freshly loaded module library per test -*- C++ -*-===//
#pragma once

#include "tools/loader/ModuleLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace NTestSupport {

/// An nstl string holding exactly the bytes of `bytes`, NUL bytes included.
inline nstl::basic_string<char> Bytes(std::string_view bytes) {
  return nstl::basic_string<char>(bytes.data(), bytes.size());
}

inline std::string ToStd(const nstl::basic_string<char> &text) {
  return std::string(text.c_str(), text.size());
}

/// One call of a logging visitor.
struct SVisit {
  std::string typeName;
  ObjectFactory factory;                       // Null for name visits.
  const nstl::basic_string<char> *pStoredName; // The registrator's copy, as handed over.
  const char *pStoredBytes;
};

/// Loads the module library afresh for every test (a new, empty store) and checks at the end
/// that unloading really unmapped it.
class CLoadedLibraryTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  const NModuleLoader::CModuleLibrary &Library() const { return *m_pLibrary; }
  const IEditorModuleRegistrator &Registrator() const {
    return *m_pLibrary->GetEditorModuleRegistrator();
  }
  void Record(std::string_view key, std::string_view typeName, ObjectFactory factory = nullptr) {
    m_pLibrary->RegisterMapEditorTypeDelayed(Bytes(key), Bytes(typeName), factory);
  }

  /// Every visit of EnumerateDelayedTypes(key), in order.
  std::vector<SVisit> EnumerateTypes(std::string_view key) const;
  /// Every visit of EnumerateDelayedTypeNames(key), in order.
  std::vector<SVisit> EnumerateNameVisits(std::string_view key) const;
  /// The names that EnumerateDelayedTypeNames(key) hands over, in order.
  std::vector<std::string> EnumerateNames(std::string_view key) const;

  /// The logging visitors append here; plain functions cannot capture.
  static std::vector<SVisit> s_visits;
  /// The library under test, for visitors that record while a walk runs.
  static NModuleLoader::CModuleLibrary *s_pLibrary;

  static void LogType(const nstl::basic_string<char> &typeName, ObjectFactory factory);
  static void LogName(const nstl::basic_string<char> &typeName);

  std::unique_ptr<NModuleLoader::CModuleLibrary> m_pLibrary;
};

} // namespace NTestSupport
