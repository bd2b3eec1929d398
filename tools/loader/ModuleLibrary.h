//===- tools/loader/ModuleLibrary.h - A module library loaded as the editor does -*- C++ -*-===//
#pragma once

#include "Misc/Geom.h"
#include "module/IEditorModule.h"
#include "registrator/IEditorModuleRegistrator.h"
#include "tools/loader/EntryNames.h"
#include "tools/loader/SharedLibrary.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace NModuleLoader {

/// One bound entry, where the loader found it, and whether the library itself defines it.
struct SBinding {
  const SEntryName *pEntry;
  void *pAddress;
  bool bOwn;
};

/// A module library opened as the editor opens it (see OpenSharedLibrary), with every entry
/// bound by the name the editor binds (see ExportedName). Closing it (or destroying it) drops
/// this handle on the library.
class CModuleLibrary {
public:
  using RegisterFunction = void (*)(const nstl::basic_string<char> &,
                                    const nstl::basic_string<char> &, ObjectFactory);
  /// CQuat::FromAngleAxis as the C++ ABI calls it: the object comes first.
  using FromAngleAxisFunction = void (*)(CQuat *, float, float, float, float, bool);

  /// Loads the library at `path` (see OpenSharedLibrary) and binds it (see Bind).
  static std::unique_ptr<CModuleLibrary> Open(const std::string &path);

  /// Takes over `pHandle`, the library loaded from `path`, and binds every entry of ALL_ENTRIES
  /// that it has (see FindEntry). Throws CLoadError, having closed the handle: naming the first
  /// missing required entry (declaration and exported name) and how many more are missing; or,
  /// for a library that defines none of the entries itself (a provider of types), naming where
  /// it reaches them.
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

  /// Drops this handle and tells whether the loader then unmapped the library.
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
