//===- tests/platform/Windows/MsvcEntryNames.h - Names an MSVC editor binds -*- C++ -*-===//
//
// The build names each DLL's entries with both compilers and pairs the names
// (cmake/WindowsExports.cmake); EDITOR_MODULE_NAMES_INC and EDITOR_BSU_NAMES_INC are the files of
// those pairs for the module DLL and BSU.dll. The module DLL's pairs are the loader's
// (tools/loader/Windows/MsvcNames.h). Entries are looked up there by their g++ names while
// compiling, so an entry the build did not name, or named otherwise, stops the compilation.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/loader/EntryNames.h"
#include "tools/loader/Windows/MsvcNames.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace NWindowsTest {

using NModuleLoader::FindPair;
using NModuleLoader::MODULE_NAME_PAIRS;
using NModuleLoader::SNamePair;

/// The entries of BSU.dll, as the build paired their names.
inline constexpr SNamePair BSU_NAME_PAIRS[] = {
#include EDITOR_BSU_NAMES_INC
};

/// One entry of the loader's table with its MSVC name.
struct SMsvcEntry {
  const NModuleLoader::SEntryName *pEntry;
  const char *szMsvc;
  bool bData;
};

/// `entry` with the MSVC name the build paired with its g++ name.
constexpr SMsvcEntry MsvcEntry(const NModuleLoader::SEntryName &entry) {
  const SNamePair &pair = FindPair(MODULE_NAME_PAIRS, entry.szMangled);
  return {&entry, pair.szMsvc, pair.bData};
}

inline constexpr SMsvcEntry MSVC_GET_EDITOR_MODULE0 = MsvcEntry(NModuleLoader::GET_EDITOR_MODULE0);
inline constexpr SMsvcEntry MSVC_GET_EDITOR_MODULE_REGISTRATOR =
    MsvcEntry(NModuleLoader::GET_EDITOR_MODULE_REGISTRATOR);
inline constexpr SMsvcEntry MSVC_REGISTER_MAP_EDITOR_TYPE_DELAYED =
    MsvcEntry(NModuleLoader::REGISTER_MAP_EDITOR_TYPE_DELAYED);
inline constexpr SMsvcEntry MSVC_ANGLE_AXIS_CHECK_IGNORE =
    MsvcEntry(NModuleLoader::ANGLE_AXIS_CHECK_IGNORE);
inline constexpr SMsvcEntry MSVC_FROM_ANGLE_AXIS = MsvcEntry(NModuleLoader::FROM_ANGLE_AXIS);

/// Every entry of the module DLL, in the order of NModuleLoader::ALL_ENTRIES.
inline constexpr auto MSVC_ENTRIES = [] {
  std::array<SMsvcEntry, NModuleLoader::ALL_ENTRIES.size()> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i] = MsvcEntry(*NModuleLoader::ALL_ENTRIES[i]);
  return entries;
}();

/// The MSVC names of the hooks, in the order of IEditorModule's dispatch slots.
inline constexpr auto MSVC_HOOKS = [] {
  std::array<const char *, NModuleLoader::HOOK_COUNT> hooks{};
  for (std::size_t i = 0; i < hooks.size(); ++i)
    hooks[i] = MsvcEntry(NModuleLoader::HOOKS[i]).szMsvc;
  return hooks;
}();

static_assert(std::size(MODULE_NAME_PAIRS) == NModuleLoader::ALL_ENTRIES.size(),
              "the DLL exports an entry the loader's table does not know");

} // namespace NWindowsTest
