//===- host/Export.h - Symbol export attribute for editor plug-ins ------*- C++ -*-===//
//
// What the editor binds by name is marked with EDITOR_EXPORT; everything else a plug-in
// library defines stays inside it. How a declaration is exported is the platform's affair.
//
//===----------------------------------------------------------------------------===//
#pragma once

/// EDITOR_EXPORT: puts a declaration among the names the platform's loader binds.
#if defined(_WIN32)
#include "host/Windows/Export.h"
#else
#include "host/Unix/Export.h"
#endif
