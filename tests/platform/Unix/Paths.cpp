//===- tests/platform/Unix/Paths.cpp - The libraries where the build made them ---===//
#include "tests/platform/Paths.h"

namespace NPlatformTest {

std::string ModuleLibraryPath() {
  return EDITOR_MODULE_LIBRARY_PATH;
}

std::string ExampleTypesPath() {
  return EXAMPLE_TYPES_PATH;
}

std::string AssertHostPath() {
  return ASSERT_HOST_PATH;
}

} // namespace NPlatformTest
