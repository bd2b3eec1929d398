//===- tools/probe/Windows/SystemDlls.cpp - The system's own DLLs ---------------===//
#include "tools/probe/Windows/SystemDlls.h"

#include "tools/loader/Windows/LoadedModule.h"

namespace NProbe {

namespace {

// Compares by prefix, ignoring case, so a file at any depth below the folder counts.
bool LiesIn(const std::wstring &path, UINT (*pFolder)(LPWSTR, UINT)) {
  wchar_t folder[MAX_PATH];
  const UINT nLength = pFolder(folder, MAX_PATH);
  // A length of 0 is a failed call, MAX_PATH or more a folder too long for the buffer. The
  // separator test keeps C:\WindowsApps\a.dll out of C:\Windows: path[10] is 'A', not a backslash.
  return nLength > 0 && nLength < MAX_PATH && path.size() > nLength &&
         (path[nLength] == L'\\' || folder[nLength - 1] == L'\\') &&
         ::CompareStringOrdinal(path.c_str(), static_cast<int>(nLength), folder,
                                static_cast<int>(nLength), TRUE) == CSTR_EQUAL;
}

} // namespace

bool IsSystemModule(HMODULE hModule) {
  const std::wstring path = NModuleLoader::ModulePath(hModule);
  // The second test also takes in DLLs in other subfolders of Windows, such as WinSxS.
  return LiesIn(path, &::GetSystemDirectoryW) || LiesIn(path, &::GetWindowsDirectoryW);
}

} // namespace NProbe
