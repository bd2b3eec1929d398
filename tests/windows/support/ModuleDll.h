//===- tests/windows/support/ModuleDll.h - A DLL loaded as the editor loads it -*- C++ -*-===//
#pragma once

#include "Misc/Geom.h"
#include "registrator/IEditorModuleRegistrator.h"

#include <windows.h>

#include <memory>
#include <string>

namespace NWindowsTest {

/// The full path of `szFile` in the folder of the running program, where the build puts the
/// DLLs and the test programs.
std::string BesideProgram(const char *szFile);

/// A DLL loaded by full path with LoadLibraryEx (LOAD_WITH_ALTERED_SEARCH_PATH: its dependencies
/// are found beside it), as the editor loads a module. Destroying it frees this load.
class CModuleDll {
public:
  /// Loads `szFile` from beside the program; throws std::runtime_error with the system's error.
  explicit CModuleDll(const char *szFile);
  ~CModuleDll();
  CModuleDll(const CModuleDll &) = delete;
  CModuleDll &operator=(const CModuleDll &) = delete;

  /// GetProcAddress: the export named `szName`, or null.
  void *Find(const char *szName) const;
  /// The export named `szName` as a `TFunction`; throws std::runtime_error if there is none.
  template <class TFunction> TFunction Function(const char *szName) const {
    return reinterpret_cast<TFunction>(Require(szName));
  }
  /// The export named `szName` (a variable); throws std::runtime_error if there is none.
  void *Require(const char *szName) const;

  /// FreeLibrary; true if the DLL then left the process.
  bool Free();

  /// True while a DLL named `szFile` (no folder) is loaded into the process.
  static bool IsLoaded(const char *szFile);

private:
  std::string m_file;
  HMODULE m_hModule;
};

/// The module DLL, EditorModuleRTS.dll, with the entries that the registrator's DLL tests and
/// the assertion host call bound by their MSVC names.
class CEditorModuleDll : public CModuleDll {
public:
  using RegisterFunction = void (*)(const nstl::basic_string<char> &,
                                    const nstl::basic_string<char> &, ObjectFactory);
  /// CQuat::FromAngleAxis as x64 code calls a member: the object first.
  using FromAngleAxisFunction = void (*)(CQuat *, float, float, float, float, bool);

  static constexpr const char *FILE_NAME = "EditorModuleRTS.dll";

  CEditorModuleDll();

  const IEditorModuleRegistrator *GetEditorModuleRegistrator() const {
    return m_pGetEditorModuleRegistrator();
  }
  RegisterFunction Register() const { return m_pRegister; }
  FromAngleAxisFunction FromAngleAxis() const { return m_pFromAngleAxis; }
  bool &AngleAxisCheckIgnore() const { return *m_pAngleAxisCheckIgnore; }

private:
  const IEditorModuleRegistrator *(*m_pGetEditorModuleRegistrator)();
  RegisterFunction m_pRegister;
  FromAngleAxisFunction m_pFromAngleAxis;
  bool *m_pAngleAxisCheckIgnore;
};

} // namespace NWindowsTest
