//===- tests/platform/Windows/BesideProgram.h - Files beside the test program -*- C++ -*-===//
#pragma once

#include <string>

namespace NPlatformTest {

/// The full path of `szFile` in the folder of the running program, where the build puts the
/// DLLs and the test programs.
std::string BesideProgram(const char *szFile);

} // namespace NPlatformTest
