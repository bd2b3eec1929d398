//===- tests/platform/Windows/BesideProgram.cpp - Files beside the test program ===//
#include "tests/platform/Windows/BesideProgram.h"

#include <windows.h>

namespace NPlatformTest {

std::string BesideProgram(const char *szFile) {
  char path[MAX_PATH];
  const DWORD nLength = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, nLength);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + szFile;
}

} // namespace NPlatformTest
