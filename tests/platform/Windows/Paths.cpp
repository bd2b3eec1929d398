//===- tests/platform/Windows/Paths.cpp - The DLLs beside the test program ---===//
#include "tests/platform/Paths.h"

#include "tests/platform/Windows/BesideProgram.h"

namespace NPlatformTest {

std::string ModuleLibraryPath() {
  return BesideProgram("EditorModuleRTS.dll");
}

std::string ExampleTypesPath() {
  return BesideProgram("ExampleTypes.dll");
}

std::string AssertHostPath() {
  return BesideProgram("assert-host.exe");
}

} // namespace NPlatformTest
