//===- tools/probe/Windows/SystemDlls.h - The system's own DLLs --------------*- C++ -*-===//
#pragma once

#include <windows.h>

namespace NProbe {

/// True if the loaded module `hModule` is the system's: loaded from the system's folder or the
/// Windows folder.
bool IsSystemModule(HMODULE hModule);

} // namespace NProbe
