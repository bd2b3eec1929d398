//===- tests/windows/DllQuatTest.cpp - The DLL's CQuat::FromAngleAxis, bit by bit ===//
#include "tests/cases/QuatCases.h"
#include "tests/windows/support/LoadedDllTest.h"

#include <random>

namespace NWindowsTest {
namespace {

using NTestCases::Bits;
using NTestCases::Describe;

class DllQuatTest : public CLoadedDllTest {
protected:
  // Passes the DLL's function the address of a local quaternion to fill and hands back the result,
  // so both the listed cases and the random ones go through the same call.
  CQuat FromAngleAxis(float fAngle, float fAxisX, float fAxisY, float fAxisZ, bool bNormalize) {
    CQuat quat = CQuat::FromComponents(7, 7, 7, 7); // Every field must be set.
    Dll().FromAngleAxis()(&quat, fAngle, fAxisX, fAxisY, fAxisZ, bNormalize);
    return quat;
  }
};

class DllQuatCaseTest : public DllQuatTest,
                        public testing::WithParamInterface<NTestCases::SQuatCase> {};

TEST_P(DllQuatCaseTest, GivesExactlyTheDocumentedFields) {
  const NTestCases::SQuatCase &c = GetParam();
  const CQuat quat = FromAngleAxis(c.fAngle, c.fAxisX, c.fAxisY, c.fAxisZ, c.bNormalizeAxis);
  // The comparison is on bits because float equality would take 0.0 and -0.0 for the same value
  // and would never match a NaN.
  EXPECT_EQ(Bits(quat), Bits(c.expected))
      << "got " << Describe(quat) << ", expected " << Describe(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DllQuatCaseTest, testing::ValuesIn(NTestCases::QuatCases()),
                         [](const auto &info) { return info.param.szName; });

TEST_F(DllQuatTest, MatchesTheDocumentedStepsBitForBitOnRandomInputs) {
  // The fixed seed makes the engine repeat its sequence on every run, so a failing input comes up
  // again.
  std::mt19937 random(20261222);
  std::uniform_real_distribution<float> angle(-10.0f, 10.0f);
  std::uniform_real_distribution<float> component(-100.0f, 100.0f);
  for (int i = 0; i < 10000; ++i) {
    const float fAngle = angle(random);
    // Declarators are initialised left to right, which fixes the order of the draws; drawing
    // inside the call's argument list would leave it unspecified.
    const float fX = component(random), fY = component(random), fZ = component(random);
    const CQuat quat = FromAngleAxis(fAngle, fX, fY, fZ, true);
    const CQuat expected = NTestCases::Reference(fAngle, fX, fY, fZ, true);
    // Stops at the first mismatch instead of reporting up to 10000 of them.
    ASSERT_EQ(Bits(quat), Bits(expected))
        << "angle " << fAngle << " axis (" << fX << ", " << fY << ", " << fZ << "): got "
        << Describe(quat) << ", expected " << Describe(expected);
  }
}

} // namespace
} // namespace NWindowsTest
