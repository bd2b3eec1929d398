//===- Misc/Geom.h - Shared geometry: the rotation quaternion -----------*- C++ -*-===//
#pragma once

#include "Misc/Assert.h"
#include "host/Export.h"

#include <cmath>

/// How far the length of an axis may be from 1 for the axis to count as normalised.
inline constexpr float FP_QUAT_EPSILON = 0.0001f;

/// The length of the vector (fX, fY, fZ), computed in double.
inline constexpr double fabs(double fX, double fY, double fZ) {
  return std::sqrt(fX * fX + fY * fY + fZ * fZ);
}

/// A rotation quaternion: the vector part x, y, z and the scalar part w.
class CQuat {
public:
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 1;

  /// The identity rotation.
  constexpr CQuat() noexcept = default;

  /// The quaternion with these four fields, as they are.
  static constexpr CQuat FromComponents(float fX, float fY, float fZ, float fW) noexcept {
    CQuat quat;
    quat.x = fX;
    quat.y = fY;
    quat.z = fZ;
    quat.w = fW;
    return quat;
  }

  /// The rotation by `fAngle` radians about the axis; see FromAngleAxis.
  CQuat(float fAngle, float fAxisX, float fAxisY, float fAxisZ, bool bNormalizeAxis);

  /// Sets this quaternion to the rotation by `fAngle` radians about the axis (fAxisX, fAxisY,
  /// fAxisZ). With `bNormalizeAxis` false the caller promises an axis of unit length, and a
  /// check reports an axis whose length is off by FP_QUAT_EPSILON or more (or is not a number);
  /// if the program carries on, the axis is used as given. With `bNormalizeAxis` true the axis is
  /// scaled to unit length first, and a zero axis gives the identity rotation. Intermediate
  /// results are doubles; each field is rounded to float once, when it is stored.
  ///
  /// Exported: editors find the library's copy, and its check's bIgnore flag, by name.
  EDITOR_EXPORT void FromAngleAxis(float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                                   bool bNormalizeAxis);

  /// The rotation that FromAngleAxis sets, by the same steps, without its check. A constant
  /// expression where the compiler evaluates square roots, sines and cosines itself (g++ does).
  static constexpr CQuat AngleAxisRotation(float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                                           bool bNormalizeAxis) noexcept;
};

constexpr CQuat CQuat::AngleAxisRotation(float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                                         bool bNormalizeAxis) noexcept {
  const double h = fAngle * 0.5;
  // Side by side, so that the compiler computes both with one sincos.
  double s = std::sin(h);
  const double c = std::cos(h);
  if (bNormalizeAxis) {
    const double length = fabs(fAxisX, fAxisY, fAxisZ);
    // A rotation about no axis moves nothing; dividing would give NaN or infinity.
    if (length == 0)
      return CQuat();
    s /= length;
  }
  return FromComponents(static_cast<float>(fAxisX * s), static_cast<float>(fAxisY * s),
                        static_cast<float>(fAxisZ * s), static_cast<float>(c));
}

inline void CQuat::FromAngleAxis(float fAngle, float fAxisX, float fAxisY, float fAxisZ,
                                 bool bNormalizeAxis) {
  // The condition's text is what the reporter shows: keep its spelling.
  // clang-format off
  MISC_ASSERT( bNormalizeAxis || fabs( fabs( fAxisX, fAxisY, fAxisZ ) - 1 ) < FP_QUAT_EPSILON, "not normalized quat" );
  // clang-format on
  *this = AngleAxisRotation(fAngle, fAxisX, fAxisY, fAxisZ, bNormalizeAxis);
}

// Defined after FromAngleAxis: a call before the definition would see only the declaration,
// which is dllimport outside the module library on Windows.
inline CQuat::CQuat(float fAngle, float fAxisX, float fAxisY, float fAxisZ, bool bNormalizeAxis) {
  FromAngleAxis(fAngle, fAxisX, fAxisY, fAxisZ, bNormalizeAxis);
}
