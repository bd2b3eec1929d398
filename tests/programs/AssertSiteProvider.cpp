//===- tests/programs/AssertSiteProvider.cpp - A provider with an axis check of its own ===//
//
// A provider of types as plug-in authors build one (editor_library(), linked against the module
// library) that also uses Misc/Geom.h itself. It holds its own copy of CQuat::FromAngleAxis and
// of its check's bIgnore flag, exported under the same names as the module library's; loaded
// RTLD_GLOBAL, it stands ahead of the module library in the loader's search.
//
//===----------------------------------------------------------------------------===//
#include "Misc/Geom.h"
#include "registrator/DelayedTypeRegistration.h"

/// Runs the provider's own CQuat::FromAngleAxis, and so its own axis check, on `*pQuat`.
extern "C" EDITOR_EXPORT void ProviderFromAngleAxis(CQuat *pQuat, float fAngle, float fAxisX,
                                                    float fAxisY, float fAxisZ,
                                                    bool bNormalizeAxis) {
  pQuat->FromAngleAxis(fAngle, fAxisX, fAxisY, fAxisZ, bNormalizeAxis);
}

namespace {
// What makes it a provider: a type recorded while it loads.
const CDelayedTypeRegistration g_registration("Sites", "CSiteProviderType", nullptr);
} // namespace
