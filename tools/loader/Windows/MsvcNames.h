//===- tools/loader/Windows/MsvcNames.h - The MSVC names of the module DLL -*- C++ -*-===//
//
// The build names each DLL's entries with both compilers and pairs the names
// (cmake/WindowsExports.cmake); EDITOR_MODULE_NAMES_INC is the file of those pairs for the module
// DLL. Entries are looked up there by their g++ names while compiling, so an entry the build did
// not name, or named otherwise, stops the compilation.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/loader/EntryNames.h"

#include <cstddef>
#include <string_view>

namespace NModuleLoader {

/// One entry as the build named it: the name g++ gives it and the MSVC decorated name.
struct SNamePair {
  const char *szGnu;
  const char *szMsvc;
  bool bData; ///< A variable, not a function.
};

/// Every entry of EditorModuleRTS.dll, as the build paired their names.
inline constexpr SNamePair MODULE_NAME_PAIRS[] = {
#include EDITOR_MODULE_NAMES_INC
};

/// The pair of `pairs` whose g++ name is `gnuName`; evaluated where constants are, so that a
/// name the build did not pair stops the compilation.
template <std::size_t N>
constexpr const SNamePair &FindPair(const SNamePair (&pairs)[N], std::string_view gnuName) {
  for (const SNamePair &pair : pairs)
    if (gnuName == pair.szGnu)
      return pair;
  throw "the build did not name this entry for the MSVC ABI";
}

/// The MSVC name of `entry`, an entry of ALL_ENTRIES.
constexpr const char *MsvcName(const SEntryName &entry) {
  return FindPair(MODULE_NAME_PAIRS, entry.szMangled).szMsvc;
}

static_assert(
    [] {
      for (const SEntryName *pEntry : ALL_ENTRIES)
        if (FindPair(MODULE_NAME_PAIRS, pEntry->szMangled).bData != pEntry->bData)
          return false;
      return true;
    }(),
    "every entry the loader binds has an MSVC name, and is data where the build found data");

} // namespace NModuleLoader
