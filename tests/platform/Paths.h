//===- tests/platform/Paths.h - Where the tests find what the build made -*- C++ -*-===//
#pragma once

#include <string>

namespace NPlatformTest {

/// The module library and the example provider, by the paths the editor (or a user of the
/// probe) loads them by on this platform: the build's paths on Linux, beside the test program
/// on Windows, where the build puts every DLL.
std::string ModuleLibraryPath();
std::string ExampleTypesPath();

/// The assertion tests' child editor, tests/programs/AssertHost.cpp, as the build made it.
std::string AssertHostPath();

} // namespace NPlatformTest
