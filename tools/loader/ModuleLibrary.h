//===- tools/loader/ModuleLibrary.h - A module library loaded as the editor does -*- C++ -*-===//
#pragma once

#include "Misc/Geom.h"
#include "module/IEditorModule.h"
#include "registrator/IEditorModuleRegistrator.h"
#include "tools/loader/EntryNames.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace NModuleLoader {

/// What kept a module library from being loaded and bound.
enum class ELoadFailure {
  NO_SUCH_FILE,  ///< The path names no file.
  NOT_LOADABLE,  ///< The loader refused the file.
  MISSING_ENTRY, ///< The library lacks an entry.
};

/// Why a module library could not be loaded or bound; what() is one line for a person.
class CLoadError : public std::runtime_error {
public:
  CLoadError(ELoadFailure eFailure, const std::string &message)
      : std::runtime_error(message), m_eFailure(eFailure) {}
  ELoadFailure GetFailure() const noexcept { return m_eFailure; }

private:
  ELoadFailure m_eFailure;
};

/// Opens the shared library at `path` (RTLD_NOW | RTLD_LOCAL) and returns the loader's handle.
/// Throws CLoadError for a missing file, and with the loader's own message for a file it
/// refuses.
void *OpenSharedLibrary(const std::string &path);

/// One bound entry and where the loader found it.
struct SBinding {
  const SEntryName *pEntry;
  void *pAddress;
};

/// A module library opened with dlopen (RTLD_NOW | RTLD_LOCAL), with every entry bound by its
/// mangled name. Closing it (or destroying it) drops this handle on the library.
class CModuleLibrary {
public:
  using RegisterFunction = void (*)(const nstl::basic_string<char> &,
                                    const nstl::basic_string<char> &, ObjectFactory);
  /// CQuat::FromAngleAxis as the C++ ABI calls it: the object comes first.
  using FromAngleAxisFunction = void (*)(CQuat *, float, float, float, float, bool);

  /// Loads the library at `path` and binds every entry of ALL_ENTRIES. Throws CLoadError: for a
  /// missing file; with the loader's own message for a file it refuses; naming the first missing
  /// entry (declaration and mangled name) and how many more are missing.
  static std::unique_ptr<CModuleLibrary> Open(const std::string &path);

  ~CModuleLibrary();
  CModuleLibrary(const CModuleLibrary &) = delete;
  CModuleLibrary &operator=(const CModuleLibrary &) = delete;

  IEditorModule *GetEditorModule0() const { return m_pGetEditorModule0(); }
  const IEditorModuleRegistrator *GetEditorModuleRegistrator() const {
    return m_pGetEditorModuleRegistrator();
  }
  void RegisterMapEditorTypeDelayed(const nstl::basic_string<char> &key,
                                    const nstl::basic_string<char> &typeName,
                                    ObjectFactory factory) const {
    m_pRegister(key, typeName, factory);
  }
  /// The bound entry itself, for hosts that pass it on to plain-function callers.
  RegisterFunction GetRegisterFunction() const { return m_pRegister; }

  /// Runs the library's own CQuat::FromAngleAxis (and so its axis check) on `quat`.
  void FromAngleAxis(CQuat &quat, float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                     bool bNormalizeAxis) const {
    m_pFromAngleAxis(&quat, fAngle, fAxisX, fAxisY, fAxisZ, bNormalizeAxis);
  }

  /// The flag that silences the axis check of the library's CQuat::FromAngleAxis while set.
  bool *GetAngleAxisCheckIgnoreFlag() const { return m_pAngleAxisCheckIgnore; }

  /// The address of exported hook `nSlot` (see HOOKS).
  const void *GetHookAddress(std::size_t nSlot) const { return m_hookAddresses.at(nSlot); }

  /// Every entry, in the order of ALL_ENTRIES, with its address.
  const std::vector<SBinding> &GetBindings() const { return m_bindings; }

  /// Drops this handle (dlclose) and tells whether the loader then unmapped the library.
  bool Close();

  /// True while the library at `path` is mapped into the process.
  static bool IsMapped(const std::string &path);

private:
  CModuleLibrary(void *pHandle, std::string path);
  void *AddressOf(const SEntryName &entry) const;

  void *m_pHandle;
  std::string m_path;
  std::vector<SBinding> m_bindings;
  IEditorModule *(*m_pGetEditorModule0)() = nullptr;
  const IEditorModuleRegistrator *(*m_pGetEditorModuleRegistrator)() = nullptr;
  RegisterFunction m_pRegister = nullptr;
  FromAngleAxisFunction m_pFromAngleAxis = nullptr;
  bool *m_pAngleAxisCheckIgnore = nullptr;
  std::array<const void *, HOOK_COUNT> m_hookAddresses{};
};

} // namespace NModuleLoader
