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
  NO_SUCH_FILE,  ///< The path names no file the loader could read (or is empty).
  NOT_LOADABLE,  ///< The loader refused the file, or its search found none.
  MISSING_ENTRY, ///< The library lacks a required entry.
  NOT_A_MODULE,  ///< The library defines no entry itself: it reaches them through a dependency.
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

/// Opens the shared library at `path` (RTLD_NOW | RTLD_LOCAL) and returns the loader's handle. A
/// path with a slash names a file; a bare name is searched for as the loader does. Throws
/// CLoadError for an empty path, and for a file that cannot be read naming the cause (no such
/// file, permission denied, not a directory, name too long, is a directory); with the loader's
/// own message for a file it refuses or a name its search does not find.
void *OpenSharedLibrary(const std::string &path);

/// The path of the loaded object that holds `pAddress`, as the loader knows it; empty if none.
std::string DefiningObject(const void *pAddress);

/// True if `pAddress` lies in the object that `pHandle` (from dlopen) loaded itself, not in one
/// of its dependencies.
bool IsDefinedIn(void *pHandle, const void *pAddress);

/// One bound entry, where the loader found it, and whether the library itself defines it.
struct SBinding {
  const SEntryName *pEntry;
  void *pAddress;
  bool bOwn;
};

/// A module library opened with dlopen (RTLD_NOW | RTLD_LOCAL), with every entry bound by its
/// mangled name. Closing it (or destroying it) drops this handle on the library.
class CModuleLibrary {
public:
  using RegisterFunction = void (*)(const nstl::basic_string<char> &,
                                    const nstl::basic_string<char> &, ObjectFactory);
  /// CQuat::FromAngleAxis as the C++ ABI calls it: the object comes first.
  using FromAngleAxisFunction = void (*)(CQuat *, float, float, float, float, bool);

  /// Loads the library at `path` (see OpenSharedLibrary) and binds it (see Bind).
  static std::unique_ptr<CModuleLibrary> Open(const std::string &path);

  /// Takes over `pHandle`, the library loaded from `path`, and binds every entry of ALL_ENTRIES
  /// that it has. Throws CLoadError, having closed the handle: naming the first missing required
  /// entry (declaration and mangled name) and how many more are missing; or, for a library that
  /// defines none of the entries itself (a provider of types), naming where it reaches them.
  static std::unique_ptr<CModuleLibrary> Bind(void *pHandle, const std::string &path);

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

  /// True if the library exports its copy of CQuat::FromAngleAxis.
  bool HasFromAngleAxis() const { return m_pFromAngleAxis != nullptr; }

  /// Runs the library's own CQuat::FromAngleAxis (and so its axis check) on `quat`. Only for a
  /// library that has it.
  void FromAngleAxis(CQuat &quat, float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                     bool bNormalizeAxis) const {
    m_pFromAngleAxis(&quat, fAngle, fAxisX, fAxisY, fAxisZ, bNormalizeAxis);
  }

  /// The flag that silences the axis check of the library's CQuat::FromAngleAxis while set.
  bool *GetAngleAxisCheckIgnoreFlag() const { return m_pAngleAxisCheckIgnore; }

  /// The address of exported hook `nSlot` (see HOOKS).
  const void *GetHookAddress(std::size_t nSlot) const { return m_hookAddresses.at(nSlot); }

  /// The loader's handle on the library, while it is open.
  void *GetHandle() const { return m_pHandle; }

  /// Every entry the library has, in the order of ALL_ENTRIES, with its address.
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
