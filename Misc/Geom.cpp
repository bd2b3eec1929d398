//===- Misc/Geom.cpp - The library's geometry objects ----------------------------===//
#include "Misc/Geom.h"

// Editors bind CQuat::FromAngleAxis and its check's bIgnore flag by name. Taking the address
// keeps the out-of-line function, and the flag with it, in the library even where the optimiser
// folds every call made here.
[[gnu::used]] constexpr void (CQuat::*KEEP_FROM_ANGLE_AXIS)(float, float, float, float,
                                                            bool) = &CQuat::FromAngleAxis;

namespace {
// The identity rotation by CQuat::FromAngleAxis, with everything it calls inlined: its arguments
// are constants, so the compiler evaluates the check (which holds) and the sine and cosine
// itself, by the same rule and to the same bits. Where it cannot, FromAngleAxis runs at load.
[[gnu::flatten]] CQuat MakeIdentity() {
  return CQuat(0, 1, 0, 0, false);
}
} // namespace

// The identity rotation, built first at start-up: its init_priority runs it before every
// initialiser of the default priority.
extern const CQuat QUAT_IDENTITY;
const CQuat QUAT_IDENTITY __attribute__((init_priority(1000))) = MakeIdentity();
