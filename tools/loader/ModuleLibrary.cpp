//===- tools/loader/ModuleLibrary.cpp - A module library loaded as the editor does ---===//
#include "tools/loader/ModuleLibrary.h"

#include <algorithm>
#include <utility>

namespace NModuleLoader {

namespace {
// The loader hands out entries as data pointers; both platforms guarantee that a function's
// converts back to a function pointer.
template <class TFunction> TFunction AsFunction(void *pSymbol) {
  return reinterpret_cast<TFunction>(pSymbol);
}
} // namespace

std::unique_ptr<CModuleLibrary> CModuleLibrary::Open(const std::string &path) {
  return Bind(OpenSharedLibrary(path), path);
}

std::unique_ptr<CModuleLibrary> CModuleLibrary::Bind(void *pHandle, const std::string &path) {
  // The constructor is private, so make_unique cannot reach it. Once built, the object owns the
  // handle, and either throw below closes it through the destructor.
  std::unique_ptr<CModuleLibrary> pLibrary(new CModuleLibrary(pHandle, path));

  std::vector<const SEntryName *> missing;
  for (const SEntryName *pEntry : ALL_ENTRIES) {
    // An optional entry that is absent leaves no binding, so AddressOf later gives null for it.
    // The search goes on after a miss so that the message can count them all.
    if (void *pAddress = FindEntry(pHandle, *pEntry))
      pLibrary->m_bindings.push_back({pEntry, pAddress, IsDefinedIn(pHandle, pAddress)});
    else if (pEntry->bRequired)
      missing.push_back(pEntry);
  }
  if (!missing.empty()) {
    std::string message = path + ": lacks the entry " + missing[0]->szDeclaration + " (" +
                          ExportedName(*missing[0]) + ")";
    // The first one is named above: with three missing, the text ends in "and 2 more".
    if (missing.size() > 1)
      message += " and " + std::to_string(missing.size() - 1) + " more";
    throw CLoadError(ELoadFailure::MISSING_ENTRY, message);
  }
  // A provider of types reaches every entry through the module library it links.
  const std::vector<SBinding> &bindings = pLibrary->m_bindings;
  // Every required entry is bound by now, so the list is not empty and front() below is valid. One
  // entry of the library's own is enough to pass.
  if (std::none_of(bindings.begin(), bindings.end(), [](const SBinding &b) { return b.bOwn; }))
    throw CLoadError(ELoadFailure::NOT_A_MODULE,
                     path +
                         ": defines none of the entries of a module library itself; it reaches "
                         "them through " +
                         DefiningObject(bindings.front().pAddress));

  pLibrary->m_pGetEditorModule0 =
      AsFunction<IEditorModule *(*)()>(pLibrary->AddressOf(GET_EDITOR_MODULE0));
  pLibrary->m_pGetEditorModuleRegistrator = AsFunction<const IEditorModuleRegistrator *(*)()>(
      pLibrary->AddressOf(GET_EDITOR_MODULE_REGISTRATOR));
  pLibrary->m_pRegister =
      AsFunction<RegisterFunction>(pLibrary->AddressOf(REGISTER_MAP_EDITOR_TYPE_DELAYED));
  // May be null, as this entry is optional; HasFromAngleAxis tests for that.
  pLibrary->m_pFromAngleAxis =
      AsFunction<FromAngleAxisFunction>(pLibrary->AddressOf(FROM_ANGLE_AXIS));
  pLibrary->m_pAngleAxisCheckIgnore =
      static_cast<bool *>(pLibrary->AddressOf(ANGLE_AXIS_CHECK_IGNORE));
  for (std::size_t i = 0; i < HOOK_COUNT; ++i)
    pLibrary->m_hookAddresses[i] = pLibrary->AddressOf(HOOKS[i]);
  return pLibrary;
}

CModuleLibrary::CModuleLibrary(void *pHandle, std::string path)
    : m_pHandle(pHandle), m_path(std::move(path)) {}

CModuleLibrary::~CModuleLibrary() {
  Close();
}

// Matches by the identity of the SEntryName object, not by its name, so pass the constants of
// EntryNames.h and never a copy. Those are inline variables, one object program-wide, and
// ALL_ENTRIES points at the same ones.
void *CModuleLibrary::AddressOf(const SEntryName &entry) const {
  for (const SBinding &binding : m_bindings)
    if (binding.pEntry == &entry)
      return binding.pAddress;
  return nullptr;
}

bool CModuleLibrary::Close() {
  if (m_pHandle != nullptr) {
    // The member is null before the handle is dropped, so the destructor running after an explicit
    // Close does not drop it twice.
    CloseSharedLibrary(std::exchange(m_pHandle, nullptr));
  }
  // Asked afresh on each call, so a later Close can return true once other holders have let go.
  return !IsMapped(m_path);
}

bool CModuleLibrary::IsMapped(const std::string &path) {
  return IsLoaded(path);
}

} // namespace NModuleLoader
