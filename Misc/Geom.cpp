//===- Misc/Geom.cpp - The library's geometry objects ----------------------------===//
#include "Misc/Geom.h"

// Editors bind CQuat::FromAngleAxis and its check's bIgnore flag by name. Taking the address
// keeps the out-of-line function, and the flag with it, in the library even where the optimiser
// folds every call made here.
[[gnu::used]] constexpr void (CQuat::*KEEP_FROM_ANGLE_AXIS)(float, float, float, float,
                                                            bool) = &CQuat::FromAngleAxis;

// The identity rotation, built while the library loads. Start-up builds it first: its
// init_priority runs it before every initialiser of the default priority, the registrator's
// among them.
extern const CQuat QUAT_IDENTITY;
const CQuat QUAT_IDENTITY __attribute__((init_priority(1000))) (0, 1, 0, 0, false);
