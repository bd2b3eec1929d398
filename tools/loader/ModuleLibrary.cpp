//===- tools/loader/ModuleLibrary.cpp - A module library loaded as the editor does ---===//
#include "tools/loader/ModuleLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>

namespace NModuleLoader {

namespace {
std::string LoaderMessage() {
  const char *szError = dlerror();
  return szError != nullptr ? szError : "unknown loader error";
}

// dlsym gives a data pointer; POSIX guarantees it converts to a function pointer.
template <class TFunction> TFunction AsFunction(void *pSymbol) {
  return reinterpret_cast<TFunction>(pSymbol);
}
} // namespace

void *OpenSharedLibrary(const std::string &path) {
  // A path with a slash names a file; tell a missing one apart from one the loader refuses.
  if (path.find('/') != std::string::npos && ::access(path.c_str(), F_OK) != 0)
    throw CLoadError(ELoadFailure::NO_SUCH_FILE, path + ": no such file");
  void *pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (pHandle == nullptr)
    throw CLoadError(ELoadFailure::NOT_LOADABLE, "not a loadable library: " + LoaderMessage());
  return pHandle;
}

std::unique_ptr<CModuleLibrary> CModuleLibrary::Open(const std::string &path) {
  void *pHandle = OpenSharedLibrary(path);
  std::unique_ptr<CModuleLibrary> pLibrary(new CModuleLibrary(pHandle, path));

  std::vector<const SEntryName *> missing;
  for (const SEntryName *pEntry : ALL_ENTRIES) {
    if (void *pAddress = dlsym(pHandle, pEntry->szMangled))
      pLibrary->m_bindings.push_back({pEntry, pAddress});
    else
      missing.push_back(pEntry);
  }
  if (!missing.empty()) {
    std::string message = path + ": lacks the entry " + missing[0]->szDeclaration + " (" +
                          missing[0]->szMangled + ")";
    if (missing.size() > 1)
      message += " and " + std::to_string(missing.size() - 1) + " more";
    throw CLoadError(ELoadFailure::MISSING_ENTRY, message);
  }

  pLibrary->m_pGetEditorModule0 =
      AsFunction<IEditorModule *(*)()>(pLibrary->AddressOf(GET_EDITOR_MODULE0));
  pLibrary->m_pGetEditorModuleRegistrator = AsFunction<const IEditorModuleRegistrator *(*)()>(
      pLibrary->AddressOf(GET_EDITOR_MODULE_REGISTRATOR));
  pLibrary->m_pRegister =
      AsFunction<RegisterFunction>(pLibrary->AddressOf(REGISTER_MAP_EDITOR_TYPE_DELAYED));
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

void *CModuleLibrary::AddressOf(const SEntryName &entry) const {
  for (const SBinding &binding : m_bindings)
    if (binding.pEntry == &entry)
      return binding.pAddress;
  return nullptr;
}

bool CModuleLibrary::Close() {
  if (m_pHandle != nullptr) {
    dlclose(std::exchange(m_pHandle, nullptr));
  }
  return !IsMapped(m_path);
}

bool CModuleLibrary::IsMapped(const std::string &path) {
  void *pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (pHandle == nullptr)
    return false;
  dlclose(pHandle);
  return true;
}

} // namespace NModuleLoader
