//===- tests/windows/support/ModuleDll.cpp - A DLL loaded as the editor loads it -===//
#include "tests/windows/support/ModuleDll.h"

#include "tests/windows/support/MsvcEntryNames.h"

#include <stdexcept>

namespace NWindowsTest {

namespace {
std::string SystemMessage(DWORD nError) {
  // Starts empty, so if the system has no text for the code the message still carries the number.
  char text[512] = "";
  ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, nError, 0,
                   text, sizeof text, nullptr);
  return "error " + std::to_string(nError) + ": " + text;
}
} // namespace

std::string BesideProgram(const char *szFile) {
  char path[MAX_PATH];
  const DWORD nLength = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, nLength);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + szFile;
}

CModuleDll::CModuleDll(const char *szFile)
    : m_file(szFile), m_hModule(::LoadLibraryExA(BesideProgram(szFile).c_str(), nullptr,
                                                 LOAD_WITH_ALTERED_SEARCH_PATH)) {
  if (m_hModule == nullptr)
    throw std::runtime_error(m_file + ": cannot load: " + SystemMessage(::GetLastError()));
}

CModuleDll::~CModuleDll() {
  Free();
}

void *CModuleDll::Find(const char *szName) const {
  return reinterpret_cast<void *>(::GetProcAddress(m_hModule, szName));
}

void *CModuleDll::Require(const char *szName) const {
  void *pAddress = Find(szName);
  if (pAddress == nullptr)
    throw std::runtime_error(m_file + " does not export " + szName);
  return pAddress;
}

// Clearing the handle lets the destructor call this again without dropping a second reference. The
// result comes from the loader, not from FreeLibrary, whose success says only that one reference
// went: another load or a pin gives false.
bool CModuleDll::Free() {
  if (m_hModule != nullptr) {
    ::FreeLibrary(m_hModule);
    m_hModule = nullptr;
  }
  return !IsLoaded(m_file.c_str());
}

bool CModuleDll::IsLoaded(const char *szFile) {
  // GetModuleHandle adds no reference, so asking does not keep the DLL loaded.
  return ::GetModuleHandleA(szFile) != nullptr;
}

// The base loads the DLL before any export is looked up. If a name is missing, Require throws and
// the base destructor, already due, frees the DLL again.
CEditorModuleDll::CEditorModuleDll()
    : CModuleDll(FILE_NAME),
      m_pGetEditorModuleRegistrator(Function<const IEditorModuleRegistrator *(*)()>(
          MSVC_GET_EDITOR_MODULE_REGISTRATOR.szMsvc)),
      m_pRegister(Function<RegisterFunction>(MSVC_REGISTER_MAP_EDITOR_TYPE_DELAYED.szMsvc)),
      m_pFromAngleAxis(Function<FromAngleAxisFunction>(MSVC_FROM_ANGLE_AXIS.szMsvc)),
      m_pAngleAxisCheckIgnore(static_cast<bool *>(Require(MSVC_ANGLE_AXIS_CHECK_IGNORE.szMsvc))) {}

} // namespace NWindowsTest
