//===- tests/package/failed-check/FailedCheck.cpp - A site in the installed headers ------===//
//
// Rotates about an axis of length 2 without normalising it: the check of the installed
// Misc/Geom.h fails, and the host support stand-in reports the site on standard error.
//
//===----------------------------------------------------------------------------===//
#include "Misc/Geom.h"

int main() {
  CQuat quat;
  quat.FromAngleAxis(1, 0, 0, 2, false);
  return 0;
}
