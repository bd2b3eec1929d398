//===- tests/support/ProbeBrokenLibraryTest.h - The probe on wrong libraries -*- C++ -*-===//
//
// Each platform lists its cases (INSTANTIATE_TEST_SUITE_P(Cases, ProbeBrokenLibraryTest, ...)):
// libraries built with one fault each, and inputs that are not libraries. tests/ProbeTest.cpp
// runs the probe on each in both forms and checks what it says.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace NPlatformTest {

/// One library, or input that is not one, and what the probe must say of it.
struct SBrokenCase {
  const char *szName;
  std::vector<std::string> args;
  int nExitStatus;
  std::vector<std::string> errorParts;       // Parts of the line on standard error.
  std::string failedStage;                   // The stage named by "error", if one failed.
  std::string lastStage;                     // The last stage that ended, if any did.
  std::set<std::string> failedChecks;        // Every other check ran and passed.
  std::vector<std::string> detailParts = {}; // Parts of the first failed check's detail.
  bool bUnderSanitizers = true;              // False where their allocator hides the fault.

  friend void PrintTo(const SBrokenCase &c, std::ostream *pStream) { *pStream << c.szName; }
};

/// Runs the probe on the case's arguments, in either form, and checks what every case must show.
class ProbeBrokenLibraryTest : public testing::TestWithParam<SBrokenCase> {};

} // namespace NPlatformTest
