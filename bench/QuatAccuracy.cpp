//===- bench/QuatAccuracy.cpp - How far each path is from the exact rotation -----===//
//
// quat-accuracy [COUNT]
//
// Over COUNT (default 10^6) random angles and unit axes, the largest error of each field, in
// units in the last place of the float nearest a long double reference, for each path; and how
// often a field is not the float nearest the reference. Prints a Markdown table.
//
//===----------------------------------------------------------------------------===//
#include "bench/QuatPaths.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using Path = CQuat (*)(const NQuatPaths::SAngleAxis &);

struct SPath {
  const char *szName;
  Path pPath;
};

// |value - reference| in units in the last place of the float nearest the reference.
double UlpError(float fValue, long double reference) {
  const float fNearest = static_cast<float>(reference);
  const float fMagnitude = std::fabs(fNearest);
  const double ulp = std::nextafter(fMagnitude, INFINITY) - fMagnitude;
  return static_cast<double>(std::fabs(static_cast<long double>(fValue) - reference) / ulp);
}

} // namespace

int main(int argc, char **argv) {
  const std::size_t nCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const auto inputs = NQuatPaths::MakeRandomInputs(nCount, 2);
  const SPath PATHS[] = {{"CQuat::FromAngleAxis", &NQuatPaths::Ours},
                         {"plain double, with the check", &NQuatPaths::PlainWithCheck},
                         {"plain float", &NQuatPaths::PlainFloat},
                         {"Eigen AngleAxisf to Quaternionf", &NQuatPaths::EigenFloat},
                         {"Eigen AngleAxisd to Quaterniond", &NQuatPaths::EigenDouble},
                         {"glm::angleAxis", &NQuatPaths::Glm}};
  std::printf("| path | largest error (ulp) | fields not correctly rounded |\n");
  std::printf("| --- | ---: | ---: |\n");
  for (const SPath &path : PATHS) {
    double worst = 0;
    std::size_t nOff = 0;
    for (const NQuatPaths::SAngleAxis &in : inputs) {
      const long double h = static_cast<long double>(in.fAngle) / 2;
      const long double s = sinl(h);
      const long double reference[] = {in.fX * s, in.fY * s, in.fZ * s, cosl(h)};
      const CQuat quat = path.pPath(in);
      const float fields[] = {quat.x, quat.y, quat.z, quat.w};
      for (int f = 0; f < 4; ++f) {
        const double error = UlpError(fields[f], reference[f]);
        worst = std::fmax(worst, error);
        nOff += fields[f] != static_cast<float>(reference[f]);
      }
    }
    std::printf("| %s | %.2f | %.3f%% |\n", path.szName, worst, 100.0 * nOff / (4.0 * nCount));
  }
  return 0;
}
