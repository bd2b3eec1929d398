//===- Misc/Geom.cpp - The library's geometry objects ----------------------------===//
#include "Misc/Geom.h"
#include "host/Compiler.h"

#include <type_traits>

// Editors bind CQuat::FromAngleAxis and its check's bIgnore flag by name. Taking the address
// keeps the out-of-line function, and the flag with it, in the library even where the optimiser
// folds every call made here.
EDITOR_USED constexpr void (CQuat::*KEEP_FROM_ANGLE_AXIS)(float, float, float, float,
                                                          bool) = &CQuat::FromAngleAxis;

namespace {
// The identity rotation as CQuat::FromAngleAxis(0, 1, 0, 0, false) sets it. Where the compiler
// can evaluate the axis length and the rotation, the result is a constant of the library's image
// and loading runs nothing for it: the length is exactly 1, so the check, which needs it within
// FP_QUAT_EPSILON of 1, holds and would report nothing. Where the compiler cannot, the expression
// is not constant, and FromAngleAxis runs at load, check and all.
constexpr CQuat MakeIdentity() {
  if (std::is_constant_evaluated() && fabs(1, 0, 0) == 1)
    return CQuat::AngleAxisRotation(0, 1, 0, 0, false);
  return CQuat(0, 1, 0, 0, false);
}
} // namespace

// The identity rotation. Where the compiler leaves it to the load, it is built first, as the
// library's start-up goes: before the initialiser of registrator/RegistratorEntries.cpp schedules
// the registrator's teardown. Between files of the default order only the link order would decide.
// It is the one object of this file built at load: on MSVC the early order covers the rest of the
// file.
extern const CQuat QUAT_IDENTITY;
EDITOR_INIT_EARLY const CQuat QUAT_IDENTITY = MakeIdentity();
