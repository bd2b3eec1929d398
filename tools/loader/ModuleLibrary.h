//===- tools/loader/ModuleLibrary.h - A module library loaded as the editor does -*- C++ -*-===//
//
// What an editor does with a module library, for a host: CModuleLibrary::Open loads it and binds
// its entries by name, throwing CLoadError (SharedLibrary.h) with a line for a person when it
// cannot; GetEditorModule0 gives the module, whose hooks HookCalls.h calls in the editor's
// order; GetEditorModuleRegistrator gives the recorded types, key by key; Close unloads it.
//
//===----------------------------------------------------------------------------===//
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
/// bound by the name the editor binds (see ExportedName). It holds one handle on the library
/// until Close or its destruction. Everything the library hands out (its module, its
/// registrator, the names and factories they give) is valid only while the library stays loaded.
/// Calls come one at a time, as the library's entries expect.
class CModuleLibrary {
public:
  using RegisterFunction = void (*)(const nstl::basic_string<char> &,
                                    const nstl::basic_string<char> &, ObjectFactory);
  /// CQuat::FromAngleAxis as the C++ ABI calls it: the object comes first.
  using FromAngleAxisFunction = void (*)(CQuat *, float, float, float, float, bool);

  /// Loads the library at `path` and binds it: OpenSharedLibrary, then Bind. Throws CLoadError,
  /// having dropped its handle: NO_SUCH_FILE or NOT_LOADABLE from OpenSharedLibrary,
  /// MISSING_ENTRY or NOT_A_MODULE from Bind. Never null.
  static std::unique_ptr<CModuleLibrary> Open(const std::string &path);

  /// Takes over `pHandle`, the platform loader's handle on the library loaded from `path` (from
  /// OpenSharedLibrary, or dlopen's or LoadLibraryExW's own), and binds every entry of
  /// ALL_ENTRIES that it has (see FindEntry). Throws CLoadError, having closed the handle:
  /// MISSING_ENTRY naming the first missing required entry (declaration and exported name) and
  /// how many more are missing; or NOT_A_MODULE for a library that defines none of the entries
  /// itself (a provider of types), naming where it reaches them. Never null.
  static std::unique_ptr<CModuleLibrary> Bind(void *pHandle, const std::string &path);

  /// Closes the library, as Close does.
  ~CModuleLibrary();
  CModuleLibrary(const CModuleLibrary &) = delete;
  CModuleLibrary &operator=(const CModuleLibrary &) = delete;

  /// Calls the library's GetEditorModule0: by its contract the same object on every call, never
  /// null. A broken library may return null; a host that loads libraries it does not trust
  /// checks. Only while the library is open.
  IEditorModule *GetEditorModule0() const { return m_pGetEditorModule0(); }
  /// Calls the library's GetEditorModuleRegistrator, on the same terms as GetEditorModule0.
  const IEditorModuleRegistrator *GetEditorModuleRegistrator() const {
    return m_pGetEditorModuleRegistrator();
  }
  /// Calls the library's RegisterMapEditorTypeDelayed: records `typeName` and `factory` under
  /// `key` in its store. Only while the library is open.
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
  /// library that has it (see HasFromAngleAxis), while it is open.
  void FromAngleAxis(CQuat &quat, float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                     bool bNormalizeAxis) const {
    m_pFromAngleAxis(&quat, fAngle, fAxisX, fAxisY, fAxisZ, bNormalizeAxis);
  }

  /// The flag that silences the axis check of the library's CQuat::FromAngleAxis while set.
  /// Never null.
  bool *GetAngleAxisCheckIgnoreFlag() const { return m_pAngleAxisCheckIgnore; }

  /// The address of exported hook `nSlot` (see HOOKS); throws std::out_of_range for a slot of
  /// HOOK_COUNT or more.
  const void *GetHookAddress(std::size_t nSlot) const { return m_hookAddresses.at(nSlot); }

  /// The loader's handle on the library while it is open; null after Close.
  void *GetHandle() const { return m_pHandle; }

  /// Every entry the library has, in the order of ALL_ENTRIES, with its address.
  const std::vector<SBinding> &GetBindings() const { return m_bindings; }

  /// Drops this handle (a second call drops nothing) and tells whether the library is then out
  /// of the process. It stays while anything else holds it: another handle, or a library loaded
  /// after it that links it (a provider of types, which is closed first).
  bool Close();

  /// True while the library at `path` is loaded into the process (see IsLoaded).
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
