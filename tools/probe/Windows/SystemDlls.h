//===- tools/probe/Windows/SystemDlls.h - The system's own DLLs --------------*- C++ -*-===//
#pragma once

#include <windows.h>

#include <string>

namespace NProbe {

/// True if the loaded module `hModule` is the system's: loaded from the system's folder or the
/// Windows folder.
bool IsSystemModule(HMODULE hModule);

/// True if `dll`, a DLL name an image imports from, names an API set ("api-ms-win-...",
/// "ext-ms-win-..."), which the system resolves to DLLs of its own.
bool IsApiSet(const std::string &dll);

} // namespace NProbe
