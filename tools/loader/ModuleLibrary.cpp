//===- tools/loader/ModuleLibrary.cpp - A module library loaded as the editor does ---===//
#include "tools/loader/ModuleLibrary.h"

#include <dlfcn.h>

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

std::unique_ptr<CModuleLibrary> CModuleLibrary::Open(const std::string &path) {
  void *pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (pHandle == nullptr)
    throw CLoadError(LoaderMessage());
  std::unique_ptr<CModuleLibrary> pLibrary(new CModuleLibrary(pHandle, path));
  pLibrary->m_pGetEditorModule0 =
      AsFunction<IEditorModule *(*)()>(pLibrary->Bind(GET_EDITOR_MODULE0));
  pLibrary->m_pGetEditorModuleRegistrator = AsFunction<const IEditorModuleRegistrator *(*)()>(
      pLibrary->Bind(GET_EDITOR_MODULE_REGISTRATOR));
  pLibrary->m_pRegister =
      AsFunction<RegisterFunction>(pLibrary->Bind(REGISTER_MAP_EDITOR_TYPE_DELAYED));
  pLibrary->m_pFromAngleAxis = AsFunction<FromAngleAxisFunction>(pLibrary->Bind(FROM_ANGLE_AXIS));
  pLibrary->m_pAngleAxisCheckIgnore = static_cast<bool *>(pLibrary->Bind(ANGLE_AXIS_CHECK_IGNORE));
  for (std::size_t i = 0; i < HOOK_COUNT; ++i)
    pLibrary->m_hookAddresses[i] = pLibrary->Bind(HOOKS[i]);
  return pLibrary;
}

CModuleLibrary::CModuleLibrary(void *pHandle, std::string path)
    : m_pHandle(pHandle), m_path(std::move(path)) {}

CModuleLibrary::~CModuleLibrary() {
  Close();
}

void *CModuleLibrary::Bind(const SEntryName &entry) const {
  dlerror();
  void *pSymbol = dlsym(m_pHandle, entry.szMangled);
  if (pSymbol == nullptr)
    throw CLoadError(m_path + ": no entry " + entry.szDeclaration + " (" + entry.szMangled + ")");
  return pSymbol;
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
