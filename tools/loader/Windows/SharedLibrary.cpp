//===- tools/loader/Windows/SharedLibrary.cpp - The platform's loader: LoadLibraryExW ===//
//
// Paths are UTF-8 here and UTF-16 for the system. A file is loaded by its full path with
// LOAD_WITH_ALTERED_SEARCH_PATH, as the editor loads a module: its dependencies are found beside
// it first.
//
//===----------------------------------------------------------------------------===//
#include "tools/loader/SharedLibrary.h"

#include "tools/loader/Windows/ImportTable.h"
#include "tools/loader/Windows/LoadedModule.h"
#include "tools/loader/Windows/MsvcNames.h"
#include "tools/loader/Windows/WideText.h"

#include <vector>

namespace NModuleLoader {

namespace {

bool NamesFile(const std::string &path) {
  return path.find_first_of("/\\:") != std::string::npos;
}

std::wstring FullPath(const std::wstring &path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD nLength =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (nLength == 0)
      return path;
    if (nLength < full.size()) {
      full.resize(nLength);
      return full;
    }
    full.resize(nLength);
  }
}

// Why the file at `path` cannot be a library, in the system's words; empty if it may be one.
std::string PathProblem(const std::wstring &path) {
  const DWORD nAttributes = ::GetFileAttributesW(path.c_str());
  if (nAttributes == INVALID_FILE_ATTRIBUTES)
    return SystemMessage(::GetLastError());
  if ((nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return "is a directory";
  const HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE)
    return SystemMessage(::GetLastError());
  ::CloseHandle(hFile);
  return "";
}

std::wstring FolderOf(const std::wstring &path) {
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::string FileNameOf(const std::string &path) {
  return path.substr(path.find_last_of("\\/:") + 1);
}

// How far MissingDependency follows dependencies that lie beside the library.
constexpr int MAX_DEPENDENCY_DEPTH = 8;

// The DLLs from the file at `path` down to the first of its dependencies that the loader cannot
// find, that one last; empty if it finds them all. The file is mapped without running or
// binding anything of it, only to read its import directory.
std::vector<std::string> MissingDependency(const std::wstring &path, int nDepth) {
  const HMODULE hImage = ::LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (hImage == nullptr)
    return {};
  const std::vector<std::string> dlls = ImportedDlls(hImage);
  ::FreeLibrary(hImage);
  for (const std::string &dll : dlls) {
    const std::wstring name = ToUtf16(dll);
    if (::GetModuleHandleW(name.c_str()) != nullptr)
      continue;
    const std::wstring beside = FolderOf(path) + name;
    if (::GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
      if (nDepth == MAX_DEPENDENCY_DEPTH)
        continue;
      std::vector<std::string> chain = MissingDependency(beside, nDepth + 1);
      if (chain.empty())
        continue;
      chain.insert(chain.begin(), dll);
      return chain;
    }
    // Mapped as data, a DLL runs nothing; the loader's search finds it or not all the same.
    if (const HMODULE hFound = ::LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      ::FreeLibrary(hFound);
      continue;
    }
    return {dll};
  }
  return {};
}

} // namespace

const char *const SEARCH_DESCRIPTION =
    "LIBRARY with a folder (a slash, a backslash or a drive) is a file, whose own dependencies\n"
    "are found beside it first; a bare name is searched for as LoadLibrary does (the probe's\n"
    "folder, the system's folders, the current folder, PATH).";

void *OpenSharedLibrary(const std::string &path) {
  if (path.empty())
    throw CLoadError(ELoadFailure::NO_SUCH_FILE, "the empty path names no library");
  const bool bFile = NamesFile(path);
  std::wstring name = ToUtf16(path);
  if (bFile) {
    name = FullPath(name);
    if (std::string problem = PathProblem(name); !problem.empty())
      throw CLoadError(ELoadFailure::NO_SUCH_FILE, path + ": " + problem);
  }
  const HMODULE hModule =
      ::LoadLibraryExW(name.c_str(), nullptr, bFile ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (hModule != nullptr)
    return hModule;
  const DWORD nError = ::GetLastError();
  std::string message =
      (bFile ? "not a loadable library: " : "not found by the loader's search: ") + path + ": " +
      SystemMessage(nError, FileNameOf(path));
  if (bFile && nError == ERROR_MOD_NOT_FOUND) {
    const std::vector<std::string> chain = MissingDependency(name, 0);
    for (std::size_t i = 0; i < chain.size(); ++i)
      message += (i == 0 ? ": it needs " : ", which needs ") + chain[i];
    if (!chain.empty())
      message += ", which cannot be found";
  }
  throw CLoadError(ELoadFailure::NOT_LOADABLE, message);
}

void CloseSharedLibrary(void *pHandle) {
  ::FreeLibrary(static_cast<HMODULE>(pHandle));
}

const char *ExportedName(const SEntryName &entry) {
  return MsvcName(entry);
}

// GetProcAddress reads the DLL's own exports only; a provider reaches the entries in the DLLs it
// imports from, which are loaded with it, and there they are looked for next, as dlsym does.
void *FindEntry(void *pHandle, const SEntryName &entry) {
  const HMODULE hModule = static_cast<HMODULE>(pHandle);
  const char *szName = ExportedName(entry);
  if (const FARPROC pExport = ::GetProcAddress(hModule, szName))
    return reinterpret_cast<void *>(pExport);
  for (const std::string &dll : ImportedDlls(hModule)) {
    const HMODULE hDependency = ::GetModuleHandleW(ToUtf16(dll).c_str());
    if (const FARPROC pExport =
            hDependency != nullptr ? ::GetProcAddress(hDependency, szName) : nullptr)
      return reinterpret_cast<void *>(pExport);
  }
  return nullptr;
}

std::string DefiningObject(const void *pAddress) {
  const HMODULE hModule = ModuleHolding(pAddress);
  return hModule != nullptr ? ToUtf8(ModulePath(hModule)) : "";
}

bool IsDefinedIn(void *pHandle, const void *pAddress) {
  return pHandle != nullptr && ModuleHolding(pAddress) == static_cast<HMODULE>(pHandle);
}

bool IsLoaded(const std::string &path) {
  const std::wstring name = NamesFile(path) ? FullPath(ToUtf16(path)) : ToUtf16(path);
  return ::GetModuleHandleW(name.c_str()) != nullptr;
}

} // namespace NModuleLoader
