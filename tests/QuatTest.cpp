//===- tests/QuatTest.cpp - The library's CQuat::FromAngleAxis, bit by bit -------===//
#include "tests/support/LoadedLibraryTest.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace NTestSupport {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

std::array<std::uint32_t, 4> Bits(const CQuat &quat) {
  return {std::bit_cast<std::uint32_t>(quat.x), std::bit_cast<std::uint32_t>(quat.y),
          std::bit_cast<std::uint32_t>(quat.z), std::bit_cast<std::uint32_t>(quat.w)};
}

std::string Describe(const CQuat &quat) {
  char text[160];
  std::snprintf(text, sizeof text, "(%a, %a, %a, %a)", quat.x, quat.y, quat.z, quat.w);
  return text;
}

// The steps as they are documented, written out once more: doubles throughout, each field
// rounded to float when it is stored.
CQuat Reference(float fAngle, float fAxisX, float fAxisY, float fAxisZ, bool bNormalizeAxis) {
  const double h = static_cast<double>(fAngle) * 0.5;
  double s = std::sin(h);
  if (bNormalizeAxis) {
    const double length =
        std::sqrt(static_cast<double>(fAxisX) * fAxisX + static_cast<double>(fAxisY) * fAxisY +
                  static_cast<double>(fAxisZ) * fAxisZ);
    if (length == 0)
      return CQuat::FromComponents(0, 0, 0, 1);
    s /= length;
  }
  return CQuat::FromComponents(static_cast<float>(fAxisX * s), static_cast<float>(fAxisY * s),
                               static_cast<float>(fAxisZ * s), static_cast<float>(std::cos(h)));
}

class QuatTest : public CLoadedLibraryTest {
protected:
  CQuat FromAngleAxis(float fAngle, float fAxisX, float fAxisY, float fAxisZ, bool bNormalize) {
    CQuat quat = CQuat::FromComponents(7, 7, 7, 7); // Every field must be set.
    Library().FromAngleAxis(quat, fAngle, fAxisX, fAxisY, fAxisZ, bNormalize);
    return quat;
  }
};

struct SQuatCase {
  const char *szName;
  float fAngle, fAxisX, fAxisY, fAxisZ;
  bool bNormalizeAxis;
  CQuat expected;

  friend void PrintTo(const SQuatCase &quatCase, std::ostream *pStream) {
    *pStream << quatCase.szName;
  }
};

class QuatCaseTest : public QuatTest, public testing::WithParamInterface<SQuatCase> {};

TEST_P(QuatCaseTest, GivesExactlyTheDocumentedFields) {
  const SQuatCase &c = GetParam();
  const CQuat quat = FromAngleAxis(c.fAngle, c.fAxisX, c.fAxisY, c.fAxisZ, c.bNormalizeAxis);
  EXPECT_EQ(Bits(quat), Bits(c.expected))
      << "got " << Describe(quat) << ", expected " << Describe(c.expected);
}

const float COS_HALF_PI = static_cast<float>(std::cos(static_cast<double>(PI) * 0.5));

INSTANTIATE_TEST_SUITE_P(
    Cases, QuatCaseTest,
    testing::Values(SQuatCase{"ZeroAngleUnitAxis", 0, 1, 0, 0, false,
                              CQuat::FromComponents(0, 0, 0, 1)},
                    SQuatCase{"ZeroAngleOtherUnitAxis", 0, 0, 0.6f, 0.8f, false,
                              CQuat::FromComponents(0, 0, 0, 1)},
                    // A negative component times sin(0) keeps its sign: -0.
                    SQuatCase{"ZeroAngleNormalisedLongAxis", 0, 3, -4, 12, true,
                              CQuat::FromComponents(0, -0.0f, 0, 1)},
                    SQuatCase{"HalfTurnAboutZ", PI, 0, 0, 1, false,
                              CQuat::FromComponents(0, 0, 1, COS_HALF_PI)},
                    SQuatCase{"HalfTurnAboutLongZNormalised", PI, 0, 0, 2, true,
                              CQuat::FromComponents(0, 0, 1, COS_HALF_PI)},
                    SQuatCase{"ZeroAxisNormalisedIsIdentity", 1.5f, 0, 0, 0, true,
                              CQuat::FromComponents(0, 0, 0, 1)},
                    SQuatCase{"NegativeZeroAxisNormalisedIsIdentity", 2, -0.0f, 0, -0.0f, true,
                              CQuat::FromComponents(0, 0, 0, 1)}),
    [](const auto &info) { return info.param.szName; });

TEST_F(QuatTest, HalfTurnLeavesWWithinATenMillionthOfZero) {
  const CQuat quat = FromAngleAxis(PI, 0, 0, 1, false);
  EXPECT_NEAR(quat.w, 0.0f, 1e-7f);
  EXPECT_EQ(quat.z, 1.0f);
}

TEST_F(QuatTest, MatchesTheDocumentedStepsBitForBitOnRandomInputs) {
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
      fX = static_cast<float>(fX / length);
      fY = static_cast<float>(fY / length);
      fZ = static_cast<float>(fZ / length);
    }
    const CQuat quat = FromAngleAxis(fAngle, fX, fY, fZ, bNormalize);
    const CQuat expected = Reference(fAngle, fX, fY, fZ, bNormalize);
    ASSERT_EQ(Bits(quat), Bits(expected))
        << "angle " << fAngle << " axis (" << fX << ", " << fY << ", " << fZ << ") normalise "
        << bNormalize << ": got " << Describe(quat) << ", expected " << Describe(expected);
  }
}

TEST_F(QuatTest, WithNormalisationTheResultHasUnitLength) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> component(-1e6f, 1e6f);
  for (int i = 0; i < 10000; ++i) {
    const CQuat quat = FromAngleAxis(component(random) * 1e-5f, component(random),
                                     component(random), component(random), true);
    const double norm = std::sqrt(double(quat.x) * quat.x + double(quat.y) * quat.y +
                                  double(quat.z) * quat.z + double(quat.w) * quat.w);
    ASSERT_NEAR(norm, 1.0, 1e-6) << Describe(quat);
  }
}

} // namespace
} // namespace NTestSupport
