//===- bench/EditorLibraries.h - A library's dependencies, loaded for good -*- C++ -*-===//
#pragma once

#include <dlfcn.h>
#include <link.h>

/// Keeps every library that `szLibrary` needs loaded for the rest of the process, as the editor's
/// own libraries (MemoryLib, the host support library, the C++ runtime) are in the editor: loads
/// and unloads of `szLibrary` then map and unmap that library alone. False if it could not be
/// loaded.
inline bool PinDependencies(const char *szLibrary) {
  void *pLibrary = dlopen(szLibrary, RTLD_NOW | RTLD_LOCAL);
  link_map *pMap = nullptr;
  if (pLibrary == nullptr || dlinfo(pLibrary, RTLD_DI_LINKMAP, &pMap) != 0)
    return false;
  // The loader puts the libraries that a load brought in after the one loaded.
  bool bPinned = true;
  for (link_map *pDependency = pMap->l_next; pDependency != nullptr;
       pDependency = pDependency->l_next)
    bPinned = bPinned && dlopen(pDependency->l_name, RTLD_NOW | RTLD_NOLOAD) != nullptr;
  dlclose(pLibrary);
  return bPinned;
}
