//===- tools/loader/Windows/SharedLibrary.cpp - The platform's loader: LoadLibraryExW ===//
//
// Paths are UTF-8 here and UTF-16 for the system. A file is loaded by its full path with
// LOAD_WITH_ALTERED_SEARCH_PATH, as the editor loads a module: its dependencies are found beside
// it first. A name is loaded as it is given: LoadLibrary and GetModuleHandle add ".dll" to a
// name without an extension, and a trailing dot keeps them from it.
//
//===----------------------------------------------------------------------------===//
#include "tools/loader/SharedLibrary.h"

#include "tools/loader/Windows/ImportTable.h"
#include "tools/loader/Windows/LoadedModule.h"
#include "tools/loader/Windows/MsvcNames.h"
#include "tools/loader/Windows/WideText.h"

#include <utility>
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

// `name` as the loader is to take it: a file named without an extension gets a trailing dot.
std::wstring AsGiven(std::wstring name) {
  if (name.find(L'.', name.find_last_of(L"\\/:") + 1) == std::wstring::npos)
    name += L'.';
  return name;
}

// The folder of the program, where the loader looks first for a name given without a folder.
std::wstring ProgramFolder() {
  return FolderOf(ModulePath(nullptr));
}

std::wstring SystemFolder(UINT (*pFolder)(LPWSTR, UINT)) {
  wchar_t folder[MAX_PATH];
  const UINT nLength = pFolder(folder, MAX_PATH);
  return nLength > 0 && nLength < MAX_PATH ? std::wstring(folder, nLength) : std::wstring();
}

std::wstring EnvironmentPath() {
  std::wstring path(::GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// One step of the loader's search for a DLL: folders, separated by ';', and whether the
// dependencies of a DLL found there are searched for in turn (those of the system's are its
// own concern).
struct SSearchStep {
  std::wstring folders;
  bool bFollowed;
};

// Where the loader looks for a DLL of a load, once no module of its name is loaded and it names
// no API set, in the order of its safe search: the first folder of the load (the folder of a DLL
// loaded by path with LOAD_WITH_ALTERED_SEARCH_PATH, the program's for a name), the system's
// folders, the current folder, PATH. The first folder goes for every DLL of the load, however
// deep.
std::vector<SSearchStep> SearchSteps(const std::wstring &first) {
  const std::wstring windows = SystemFolder(&::GetWindowsDirectoryW);
  return {{first, true},
          {SystemFolder(&::GetSystemDirectoryW) + L";" + windows + L"\\System;" + windows, false},
          {L".;" + EnvironmentPath(), true}};
}

// The path of the file `name` in the first of `folders` that holds one; empty if none does.
std::wstring FindIn(const std::wstring &folders, const std::wstring &name) {
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD nLength = ::SearchPathW(folders.c_str(), name.c_str(), nullptr,
                                        static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (nLength < found.size()) {
      found.resize(nLength);
      return found;
    }
    found.resize(nLength);
  }
}

// A file that a step of the search found.
struct SFound {
  std::wstring path; // Empty if no step found it.
  bool bFollowed;
};

SFound Search(const std::vector<SSearchStep> &steps, const std::wstring &name) {
  for (const SSearchStep &step : steps)
    if (std::wstring path = FindIn(step.folders, name); !path.empty())
      return {std::move(path), step.bFollowed};
  return {L"", false};
}

std::string FileNameOf(const std::string &path) {
  return path.substr(path.find_last_of("\\/:") + 1);
}

// How deep MissingDependency follows the dependencies of the DLLs it finds outside the system's
// folders.
constexpr int MAX_DEPENDENCY_DEPTH = 8;

// The DLLs from the file at `path` down to the first of its dependencies that the loader's
// `steps` cannot find, that one last; empty if they find them all. The file is mapped without
// running or binding anything of it, only to read its import directory.
std::vector<std::string> MissingDependency(const std::wstring &path,
                                           const std::vector<SSearchStep> &steps, int nDepth) {
  const HMODULE hImage =
      ::LoadLibraryExW(AsGiven(path).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (hImage == nullptr)
    return {};
  const std::vector<std::string> dlls = ImportedDlls(hImage);
  ::FreeLibrary(hImage);
  for (const std::string &dll : dlls) {
    // The loader binds a module of that name that is loaded, wherever it came from.
    const std::wstring name = ToUtf16(dll);
    if (IsApiSet(dll) || ::GetModuleHandleW(name.c_str()) != nullptr)
      continue;
    const SFound found = Search(steps, name);
    if (found.path.empty())
      return {dll};
    if (!found.bFollowed || nDepth == MAX_DEPENDENCY_DEPTH)
      continue;
    std::vector<std::string> chain = MissingDependency(found.path, steps, nDepth + 1);
    if (!chain.empty()) {
      chain.insert(chain.begin(), dll);
      return chain;
    }
  }
  return {};
}

} // namespace

const char *const SEARCH_DESCRIPTION =
    "LIBRARY with a folder (a slash, a backslash or a drive) is a file, whose own dependencies\n"
    "are found beside it first; a bare name is searched for as LoadLibrary does (the probe's\n"
    "folder, the system's folders, the current folder, PATH). Either is taken as written: no\n"
    "\".dll\" is added to a name without an extension.";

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
      ::LoadLibraryExW(AsGiven(name).c_str(), nullptr, bFile ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (hModule != nullptr)
    return hModule;
  const DWORD nError = ::GetLastError();
  const std::vector<SSearchStep> steps = SearchSteps(bFile ? FolderOf(name) : ProgramFolder());
  const std::wstring file = bFile ? name : Search(steps, name).path;
  std::string message =
      (file.empty() ? "not found by the loader's search: " : "not a loadable library: ") + path +
      ": " + SystemMessage(nError, FileNameOf(path));
  if (!file.empty() && nError == ERROR_MOD_NOT_FOUND) {
    const std::vector<std::string> chain = MissingDependency(file, steps, 0);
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
  return ::GetModuleHandleW(AsGiven(name).c_str()) != nullptr;
}

} // namespace NModuleLoader
