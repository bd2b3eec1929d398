//===- tests/QuatTest.cpp - The library's CQuat::FromAngleAxis, bit by bit -------===//
#include "tests/cases/QuatCases.h"
#include "tests/support/LoadedLibraryTest.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace NTestSupport {
namespace {

using NTestCases::Bits;
using NTestCases::Describe;
using NTestCases::PI;
using NTestCases::Reference;

// Calls the loaded library's FromAngleAxis and compares the quaternion with fixed cases, with a
// reference computation and with the unit length a rotation needs. The fixture's FromAngleAxis is
// the one route to the library for all the tests; it fills the fields with sevens first, a value
// no rotation has, so a field left unwritten shows. Results are compared by their bits where they
// must be exact, and within a tolerance elsewhere.
class QuatTest : public CLoadedLibraryTest {
protected:
  CQuat FromAngleAxis(float fAngle, float fAxisX, float fAxisY, float fAxisZ, bool bNormalize) {
    CQuat quat = CQuat::FromComponents(7, 7, 7, 7); // Every field must be set.
    Library().FromAngleAxis(quat, fAngle, fAxisX, fAxisY, fAxisZ, bNormalize);
    return quat;
  }
};

class QuatCaseTest : public QuatTest, public testing::WithParamInterface<NTestCases::SQuatCase> {};

TEST_P(QuatCaseTest, GivesExactlyTheDocumentedFields) {
  const NTestCases::SQuatCase &c = GetParam();
  const CQuat quat = FromAngleAxis(c.fAngle, c.fAxisX, c.fAxisY, c.fAxisZ, c.bNormalizeAxis);
  // Comparing bits tells -0.0 from 0.0, which == on floats would not.
  EXPECT_EQ(Bits(quat), Bits(c.expected))
      << "got " << Describe(quat) << ", expected " << Describe(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuatCaseTest, testing::ValuesIn(NTestCases::QuatCases()),
                         [](const auto &info) { return info.param.szName; });

// No float equals pi exactly, so the cosine of the half angle comes out near 4.4e-8 in size
// instead of 0, while the sine still rounds to exactly 1.
TEST_F(QuatTest, HalfTurnLeavesWWithinATenMillionthOfZero) {
  const CQuat quat = FromAngleAxis(PI, 0, 0, 1, false);
  EXPECT_NEAR(quat.w, 0.0f, 1e-7f);
  EXPECT_EQ(quat.z, 1.0f);
}

TEST_F(QuatTest, MatchesTheDocumentedStepsBitForBitOnRandomInputs) {
  // A fixed seed, so that a failure can be repeated.
  std::mt19937 random(20261222);
  std::uniform_real_distribution<float> angle(-10.0f, 10.0f);
  std::uniform_real_distribution<float> component(-100.0f, 100.0f);
  for (int i = 0; i < 100000; ++i) {
    const float fAngle = angle(random);
    float fX = component(random), fY = component(random), fZ = component(random);
    const bool bNormalize = (i % 2) == 0;
    if (!bNormalize) {
      // A unit axis as a caller would make one, so that the check passes.
      const double length = std::sqrt(double(fX) * fX + double(fY) * fY + double(fZ) * fZ);
      // Divided in double and rounded once: (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
      fX = static_cast<float>(fX / length);
      fY = static_cast<float>(fY / length);
      fZ = static_cast<float>(fZ / length);
    }
    const CQuat quat = FromAngleAxis(fAngle, fX, fY, fZ, bNormalize);
    const CQuat expected = Reference(fAngle, fX, fY, fZ, bNormalize);
    // Stops at the first mismatch, which one systematic error could otherwise repeat thousands of
    // times.
    ASSERT_EQ(Bits(quat), Bits(expected))
        << "angle " << fAngle << " axis (" << fX << ", " << fY << ", " << fZ << ") normalise "
        << bNormalize << ": got " << Describe(quat) << ", expected " << Describe(expected);
  }
}

TEST_F(QuatTest, WithNormalisationTheResultHasUnitLength) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> component(-1e6f, 1e6f);
  for (int i = 0; i < 10000; ++i) {
    // The factor brings the angle from the components' range down to -10 to 10 radians.
    const CQuat quat = FromAngleAxis(component(random) * 1e-5f, component(random),
                                     component(random), component(random), true);
    // Summed in double, so that the measurement adds next to no rounding of its own.
    const double norm = std::sqrt(double(quat.x) * quat.x + double(quat.y) * quat.y +
                                  double(quat.z) * quat.z + double(quat.w) * quat.w);
    ASSERT_NEAR(norm, 1.0, 1e-6) << Describe(quat);
  }
}

} // namespace
} // namespace NTestSupport
