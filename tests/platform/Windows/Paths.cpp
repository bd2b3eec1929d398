//===- tests/platform/Windows/Paths.cpp - The DLLs beside the test program ---===//
#include "tests/platform/Paths.h"

#include "tests/windows/support/ModuleDll.h"

namespace NPlatformTest {

std::string ModuleLibraryPath() {
  return NWindowsTest::BesideProgram("EditorModuleRTS.dll");
}

std::string ExampleTypesPath() {
  return NWindowsTest::BesideProgram("ExampleTypes.dll");
}

} // namespace NPlatformTest
