//===- tests/windows/support/MsvcEntryNames.h - The names an MSVC-built editor binds -*- C++
//-*-===//
#pragma once

#include "tools/loader/EntryNames.h"

#include <array>

namespace NWindowsTest {

/// One entry: the name g++ gives it (with its declaration) and the MSVC decorated name.
struct SMsvcEntry {
  // Points at the loader's own entry, so the g++ name is not repeated here.
  const NModuleLoader::SEntryName *pEntry;
  // Given to GetProcAddress as it stands, so it must match the export character for character. The
  // decoration includes the signature: changing a parameter, the return type or constness changes
  // the name.
  const char *szMsvc;
  bool bData; ///< A variable, not a function.
};

// Must keep the order of NModuleLoader::HOOKS, because MSVC_ENTRIES pairs the two by index. A swap
// would still compile and bind a hook to another's name.
inline constexpr std::array<const char *, NModuleLoader::HOOK_COUNT> MSVC_HOOKS{
    "?ModuleStartup@CEditorModuleRTS@@EEAAXXZ",
    "?ModuleShutdown@CEditorModuleRTS@@EEAAXXZ",
    "?ModuleCreate@CEditorModuleRTS@@EEAAXXZ",
    "?ModuleDestroy@CEditorModuleRTS@@EEAAXXZ",
    "?ModuleCreateControls@CEditorModuleRTS@@EEAAXXZ",
    "?ModulePostCreateControls@CEditorModuleRTS@@EEAAXXZ",
    "?ModulePreDestroyControls@CEditorModuleRTS@@EEAAXXZ",
    "?ModuleDestroyControls@CEditorModuleRTS@@EEAAXXZ",
    "?ModulePostCreateMainFrame@CEditorModuleRTS@@EEAAXXZ"};

inline constexpr SMsvcEntry MSVC_GET_EDITOR_MODULE0{
    &NModuleLoader::GET_EDITOR_MODULE0, "?GetEditorModule0@@YAPEAUIEditorModule@@XZ", false};
// PEBU, where the entry above has PEAU, marks the returned pointer as pointing to const, as the
// function pointer type in CEditorModuleDll does.
inline constexpr SMsvcEntry MSVC_GET_EDITOR_MODULE_REGISTRATOR{
    &NModuleLoader::GET_EDITOR_MODULE_REGISTRATOR,
    "?GetEditorModuleRegistrator@@YAPEBUIEditorModuleRegistrator@@XZ", false};
// The 0 after the first string parameter repeats that parameter's type, so both names are const
// references to nstl::basic_string<char>.
inline constexpr SMsvcEntry MSVC_REGISTER_MAP_EDITOR_TYPE_DELAYED{
    &NModuleLoader::REGISTER_MAP_EDITOR_TYPE_DELAYED,
    "?RegisterMapEditorTypeDelayed@@YAXAEBV?$basic_string@D@nstl@@0P6APEAVCObjectBase@@XZ@Z",
    false};
// A static local of FromAngleAxis, so its name contains the function's whole decorated name and
// changes with that signature. Its address is read as a bool pointer, never called.
inline constexpr SMsvcEntry MSVC_ANGLE_AXIS_CHECK_IGNORE{
    &NModuleLoader::ANGLE_AXIS_CHECK_IGNORE, "?bIgnore@?1??FromAngleAxis@CQuat@@QEAAXMMMM_N@Z@4_NA",
    true};
// MMMM_N stands for four floats and a bool, the arguments that FromAngleAxisFunction lists after
// the object.
inline constexpr SMsvcEntry MSVC_FROM_ANGLE_AXIS{&NModuleLoader::FROM_ANGLE_AXIS,
                                                 "?FromAngleAxis@CQuat@@QEAAXMMMM_N@Z", false};

/// Every entry of the module DLL, in the order of NModuleLoader::ALL_ENTRIES.
inline constexpr std::array<SMsvcEntry, NModuleLoader::ALL_ENTRIES.size()> MSVC_ENTRIES{
    MSVC_GET_EDITOR_MODULE0,
    MSVC_GET_EDITOR_MODULE_REGISTRATOR,
    MSVC_REGISTER_MAP_EDITOR_TYPE_DELAYED,
    MSVC_ANGLE_AXIS_CHECK_IGNORE,
    MSVC_FROM_ANGLE_AXIS,
    SMsvcEntry{&NModuleLoader::HOOKS[0], MSVC_HOOKS[0], false},
    SMsvcEntry{&NModuleLoader::HOOKS[1], MSVC_HOOKS[1], false},
    SMsvcEntry{&NModuleLoader::HOOKS[2], MSVC_HOOKS[2], false},
    SMsvcEntry{&NModuleLoader::HOOKS[3], MSVC_HOOKS[3], false},
    SMsvcEntry{&NModuleLoader::HOOKS[4], MSVC_HOOKS[4], false},
    SMsvcEntry{&NModuleLoader::HOOKS[5], MSVC_HOOKS[5], false},
    SMsvcEntry{&NModuleLoader::HOOKS[6], MSVC_HOOKS[6], false},
    SMsvcEntry{&NModuleLoader::HOOKS[7], MSVC_HOOKS[7], false},
    SMsvcEntry{&NModuleLoader::HOOKS[8], MSVC_HOOKS[8], false}};

} // namespace NWindowsTest
