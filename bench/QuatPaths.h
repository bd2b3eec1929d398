//===- bench/QuatPaths.h - Ways to turn an angle and an axis into a rotation -*- C++ -*-===//
#pragma once

#include "Misc/Geom.h"

#include <Eigen/Geometry>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace NQuatPaths {

/// An angle and a unit axis (of float components).
struct SAngleAxis {
  float fAngle, fX, fY, fZ;
};

/// `nCount` random angles in [-2π, 2π] with random unit axes, the same for the same seed.
inline std::vector<SAngleAxis> MakeRandomInputs(std::size_t nCount, unsigned nSeed) {
  std::mt19937 random(nSeed);
  std::uniform_real_distribution<float> angle(-6.2831853f, 6.2831853f);
  std::normal_distribution<double> component;
  std::vector<SAngleAxis> inputs;
  while (inputs.size() < nCount) {
    const double x = component(random), y = component(random), z = component(random);
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length < 1e-3)
      continue;
    inputs.push_back({angle(random), static_cast<float>(x / length), static_cast<float>(y / length),
                      static_cast<float>(z / length)});
  }
  return inputs;
}

inline const std::vector<SAngleAxis> &RandomInputs(std::size_t nCount, unsigned nSeed) {
  static const std::vector<SAngleAxis> s_inputs = MakeRandomInputs(nCount, nSeed);
  return s_inputs;
}

/// The shared header's CQuat::FromAngleAxis, with its check.
inline CQuat Ours(const SAngleAxis &in) {
  CQuat quat;
  quat.FromAngleAxis(in.fAngle, in.fX, in.fY, in.fZ, false);
  return quat;
}

[[gnu::noinline, gnu::cold]] inline void ReportNotNormalised() {
  NBSU::ReportAssert("axis", "not normalized quat", __FILE__, __LINE__);
}

/// The same computation written plainly, with the same comparison and an out-of-line report.
inline CQuat PlainWithCheck(const SAngleAxis &in) {
  const double length =
      std::sqrt(double(in.fX) * in.fX + double(in.fY) * in.fY + double(in.fZ) * in.fZ);
  if (!(std::fabs(length - 1) < FP_QUAT_EPSILON)) [[unlikely]]
    ReportNotNormalised();
  const double h = in.fAngle * 0.5;
  const double s = std::sin(h);
  return CQuat::FromComponents(static_cast<float>(in.fX * s), static_cast<float>(in.fY * s),
                               static_cast<float>(in.fZ * s), static_cast<float>(std::cos(h)));
}

/// The same in float throughout, without a check: the fastest plain path.
inline CQuat PlainFloat(const SAngleAxis &in) {
  const float h = in.fAngle * 0.5f;
  const float s = std::sin(h);
  return CQuat::FromComponents(in.fX * s, in.fY * s, in.fZ * s, std::cos(h));
}

inline CQuat EigenFloat(const SAngleAxis &in) {
  const Eigen::Quaternionf q(Eigen::AngleAxisf(in.fAngle, Eigen::Vector3f(in.fX, in.fY, in.fZ)));
  return CQuat::FromComponents(q.x(), q.y(), q.z(), q.w());
}

inline CQuat EigenDouble(const SAngleAxis &in) {
  const Eigen::Quaterniond q(Eigen::AngleAxisd(in.fAngle, Eigen::Vector3d(in.fX, in.fY, in.fZ)));
  return CQuat::FromComponents(static_cast<float>(q.x()), static_cast<float>(q.y()),
                               static_cast<float>(q.z()), static_cast<float>(q.w()));
}

inline CQuat Glm(const SAngleAxis &in) {
  const glm::quat q = glm::angleAxis(in.fAngle, glm::vec3(in.fX, in.fY, in.fZ));
  return CQuat::FromComponents(q.x, q.y, q.z, q.w);
}

} // namespace NQuatPaths
