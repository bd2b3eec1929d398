//===- tools/loader/Unix/SharedLibrary.cpp - The platform's loader: dlopen -------===//
#include "tools/loader/SharedLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace NModuleLoader {

namespace {
std::string LoaderMessage() {
  const char *szError = dlerror();
  return szError != nullptr ? szError : "unknown loader error";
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

const char *const SEARCH_DESCRIPTION =
    "LIBRARY with a slash is a file; a bare name is searched for as the dynamic loader does\n"
    "(LD_LIBRARY_PATH, the cache, the system's directories).";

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

void CloseSharedLibrary(void *pHandle) {
  dlclose(pHandle);
}

const char *ExportedName(const SEntryName &entry) {
  return entry.szMangled;
}

// dlsym searches the library's dependencies too, which is how a provider reaches the entries.
void *FindEntry(void *pHandle, const SEntryName &entry) {
  return dlsym(pHandle, entry.szMangled);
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

bool IsLoaded(const std::string &path) {
  void *pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (pHandle == nullptr)
    return false;
  dlclose(pHandle);
  return true;
}

} // namespace NModuleLoader
