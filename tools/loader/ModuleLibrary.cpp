//===- tools/loader/ModuleLibrary.cpp - A module library loaded as the editor does ---===//
#include "tools/loader/ModuleLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Why the file at `path` cannot be a library, in the words of the cause; empty if it may be one.
std::string PathProblem(const std::string &path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    switch (errno) {
    case ENOENT:
      return "no such file";
    case EACCES:
      return "permission denied";
    case ENOTDIR:
      return "not a directory: a part of the path is a file";
    case ENAMETOOLONG:
      return "name too long";
    default:
      return std::strerror(errno);
    }
  }
  if (S_ISDIR(status.st_mode))
    return "is a directory";
  return ::access(path.c_str(), R_OK) != 0 ? "permission denied" : "";
}

const link_map *LinkMapOf(void *pHandle) {
  link_map *pMap = nullptr;
  return ::dlinfo(pHandle, RTLD_DI_LINKMAP, &pMap) == 0 ? pMap : nullptr;
}
} // namespace

void *OpenSharedLibrary(const std::string &path) {
  // dlopen("") hands back the program itself.
  if (path.empty())
    throw CLoadError(ELoadFailure::NO_SUCH_FILE, "the empty path names no library");
  // A path with a slash names a file: say what is wrong with it before the loader does. A bare
  // name is the loader's to search for.
  const bool bFile = path.find('/') != std::string::npos;
  if (bFile) {
    if (std::string problem = PathProblem(path); !problem.empty())
      throw CLoadError(ELoadFailure::NO_SUCH_FILE, path + ": " + problem);
  }
  void *pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (pHandle == nullptr)
    throw CLoadError(ELoadFailure::NOT_LOADABLE,
                     (bFile ? "not a loadable library: " : "not found by the loader's search: ") +
                         LoaderMessage());
  return pHandle;
}

std::string DefiningObject(const void *pAddress) {
  Dl_info info{};
  return ::dladdr(pAddress, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

bool IsDefinedIn(void *pHandle, const void *pAddress) {
  Dl_info info{};
  link_map *pDefiner = nullptr;
  return ::dladdr1(pAddress, &info, reinterpret_cast<void **>(&pDefiner), RTLD_DL_LINKMAP) != 0 &&
         pDefiner != nullptr && pDefiner == LinkMapOf(pHandle);
}

std::unique_ptr<CModuleLibrary> CModuleLibrary::Open(const std::string &path) {
  return Bind(OpenSharedLibrary(path), path);
}

std::unique_ptr<CModuleLibrary> CModuleLibrary::Bind(void *pHandle, const std::string &path) {
  std::unique_ptr<CModuleLibrary> pLibrary(new CModuleLibrary(pHandle, path));

  std::vector<const SEntryName *> missing;
  for (const SEntryName *pEntry : ALL_ENTRIES) {
    if (void *pAddress = dlsym(pHandle, pEntry->szMangled))
      pLibrary->m_bindings.push_back({pEntry, pAddress, IsDefinedIn(pHandle, pAddress)});
    else if (pEntry->bRequired)
      missing.push_back(pEntry);
  }
  if (!missing.empty()) {
    std::string message = path + ": lacks the entry " + missing[0]->szDeclaration + " (" +
                          missing[0]->szMangled + ")";
    if (missing.size() > 1)
      message += " and " + std::to_string(missing.size() - 1) + " more";
    throw CLoadError(ELoadFailure::MISSING_ENTRY, message);
  }
  // A provider of types reaches every entry through the module library it links.
  const std::vector<SBinding> &bindings = pLibrary->m_bindings;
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
