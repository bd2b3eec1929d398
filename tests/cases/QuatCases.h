//===- tests/cases/QuatCases.h - CQuat::FromAngleAxis: documented cases and the steps -*- C++
//-*-===//
#pragma once

#include "Misc/Geom.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace NTestCases {

inline constexpr float PI = std::numbers::pi_v<float>;

/// The four fields' bits, so that -0 and 0 differ and results compare exactly.
inline std::array<std::uint32_t, 4> Bits(const CQuat &quat) {
  return {std::bit_cast<std::uint32_t>(quat.x), std::bit_cast<std::uint32_t>(quat.y),
          std::bit_cast<std::uint32_t>(quat.z), std::bit_cast<std::uint32_t>(quat.w)};
}

/// The four fields as hexadecimal floats.
inline std::string Describe(const CQuat &quat) {
  char text[160];
  std::snprintf(text, sizeof text, "(%a, %a, %a, %a)", quat.x, quat.y, quat.z, quat.w);
  return text;
}

/// The steps as they are documented, written out once more: doubles throughout, each field
/// rounded to float when it is stored.
inline CQuat Reference(float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                       bool bNormalizeAxis) {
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

/// One documented input and the exact result.
struct SQuatCase {
  const char *szName;
  float fAngle, fAxisX, fAxisY, fAxisZ;
  bool bNormalizeAxis;
  CQuat expected;

  friend void PrintTo(const SQuatCase &quatCase, std::ostream *pStream) {
    *pStream << quatCase.szName;
  }
};

inline std::vector<SQuatCase> QuatCases() {
  const float fCosHalfPi = static_cast<float>(std::cos(static_cast<double>(PI) * 0.5));
  return {
      SQuatCase{"ZeroAngleUnitAxis", 0, 1, 0, 0, false, CQuat::FromComponents(0, 0, 0, 1)},
      SQuatCase{"ZeroAngleOtherUnitAxis", 0, 0, 0.6f, 0.8f, false,
                CQuat::FromComponents(0, 0, 0, 1)},
      // A negative component times sin(0) keeps its sign: -0.
      SQuatCase{"ZeroAngleNormalisedLongAxis", 0, 3, -4, 12, true,
                CQuat::FromComponents(0, -0.0f, 0, 1)},
      SQuatCase{"HalfTurnAboutZ", PI, 0, 0, 1, false, CQuat::FromComponents(0, 0, 1, fCosHalfPi)},
      SQuatCase{"HalfTurnAboutLongZNormalised", PI, 0, 0, 2, true,
                CQuat::FromComponents(0, 0, 1, fCosHalfPi)},
      SQuatCase{"ZeroAxisNormalisedIsIdentity", 1.5f, 0, 0, 0, true,
                CQuat::FromComponents(0, 0, 0, 1)},
      SQuatCase{"MinusZeroAxisNormalisedIsIdentity", 2, -0.0f, 0, -0.0f, true,
                CQuat::FromComponents(0, 0, 0, 1)}};
}

} // namespace NTestCases
