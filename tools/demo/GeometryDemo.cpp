//===- tools/demo/GeometryDemo.cpp - The module library's geometry, as an editor sees it ===//
//
// Loads the module library the way the editor does and builds two rotations with the library's
// CQuat::FromAngleAxis. The second one breaks its promise of a unit axis: the host support
// library reports the failed check, and the program carries on.
//
//===----------------------------------------------------------------------------===//
#include "tools/loader/ModuleLibrary.h"

#include <cstdio>
#include <exception>

namespace {

void Print(const char *szWhat, const CQuat &quat) {
  std::printf("%s: (%g, %g, %g, %g)\n", szWhat, quat.x, quat.y, quat.z, quat.w);
}

void Run(const char *szLibrary) {
  auto pLibrary = NModuleLoader::CModuleLibrary::Open(szLibrary);
  constexpr float HALF_TURN = 3.14159274f;

  CQuat quat;
  pLibrary->FromAngleAxis(quat, HALF_TURN, 0, 0, 2, true);
  Print("half turn about (0, 0, 2), axis normalised", quat);

  std::printf("half turn about (0, 0, 2), axis promised to be of unit length:\n");
  std::fflush(stdout); // The report goes to standard error; keep the two in order.
  pLibrary->FromAngleAxis(quat, HALF_TURN, 0, 0, 2, false);
  Print("carried on after the report", quat);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODULE_LIBRARY\n", argv[0]);
    return 2;
  }
  try {
    Run(argv[1]);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "geometry-demo: %s\n", error.what());
    return 1;
  }
  return 0;
}
