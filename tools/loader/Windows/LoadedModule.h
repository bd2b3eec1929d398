//===- tools/loader/Windows/LoadedModule.h - The modules loaded into the process -*- C++ -*-===//
#pragma once

#include <windows.h>

#include <string>

namespace NModuleLoader {

/// The full path of the module `hModule` (null: the program), as the loader knows it.
std::wstring ModulePath(HMODULE hModule);

/// The module that holds `pAddress`, or null; its reference count is left as it is.
HMODULE ModuleHolding(const void *pAddress);

} // namespace NModuleLoader
