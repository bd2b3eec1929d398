//===- tools/loader/EntryNames.h - Names the editor binds a module library by -*- C++ -*-===//
//
// The entries a module library exports and an editor binds, by their Itanium C++ ABI names and
// their declarations. On Windows the editor binds them by their MSVC decorated names instead:
// ExportedName (SharedLibrary.h) gives the name of this platform.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <array>
#include <cstddef>

namespace NModuleLoader {

/// One exported entry: its mangled (Itanium C++ ABI) name, the declaration it stands for, whether
/// it is data rather than a function, and whether an editor needs it.
struct SEntryName {
  const char *szMangled;
  const char *szDeclaration;
  bool bData = false;
  bool bRequired = true;
};

inline constexpr SEntryName GET_EDITOR_MODULE0{"_Z16GetEditorModule0v",
                                               "IEditorModule* GetEditorModule0()"};
inline constexpr SEntryName GET_EDITOR_MODULE_REGISTRATOR{
    "_Z26GetEditorModuleRegistratorv",
    "const IEditorModuleRegistrator* GetEditorModuleRegistrator()"};
inline constexpr SEntryName REGISTER_MAP_EDITOR_TYPE_DELAYED{
    "_Z28RegisterMapEditorTypeDelayedRKN4nstl12basic_stringIcEES3_PFP11CObjectBasevE",
    "void RegisterMapEditorTypeDelayed(const nstl::basic_string<char>&, "
    "const nstl::basic_string<char>&, CObjectBase* (*)())"};

/// The flag that silences the axis check of CQuat::FromAngleAxis while it is set (data).
inline constexpr SEntryName ANGLE_AXIS_CHECK_IGNORE{
    "_ZZN5CQuat13FromAngleAxisEffffbE7bIgnore",
    "bool CQuat::FromAngleAxis(float, float, float, float, bool)::bIgnore", true};

/// The library's own copy of the inline CQuat::FromAngleAxis, which holds that check. Editors
/// compile their own copy from the header, so a library may lack it.
inline constexpr SEntryName FROM_ANGLE_AXIS{
    "_ZN5CQuat13FromAngleAxisEffffb", "void CQuat::FromAngleAxis(float, float, float, float, bool)",
    false, false};

/// The number of lifecycle hooks of IEditorModule.
inline constexpr std::size_t HOOK_COUNT = 9;

/// The exported hooks of CEditorModuleRTS, in the order of IEditorModule's dispatch slots. An
/// editor calls them through the module's interface (HookCalls.h); the loader binds them to
/// tell where they lie.
inline constexpr std::array<SEntryName, HOOK_COUNT> HOOKS{{
    {"_ZN16CEditorModuleRTS13ModuleStartupEv", "CEditorModuleRTS::ModuleStartup()"},
    {"_ZN16CEditorModuleRTS14ModuleShutdownEv", "CEditorModuleRTS::ModuleShutdown()"},
    {"_ZN16CEditorModuleRTS12ModuleCreateEv", "CEditorModuleRTS::ModuleCreate()"},
    {"_ZN16CEditorModuleRTS13ModuleDestroyEv", "CEditorModuleRTS::ModuleDestroy()"},
    {"_ZN16CEditorModuleRTS20ModuleCreateControlsEv", "CEditorModuleRTS::ModuleCreateControls()"},
    {"_ZN16CEditorModuleRTS24ModulePostCreateControlsEv",
     "CEditorModuleRTS::ModulePostCreateControls()"},
    {"_ZN16CEditorModuleRTS24ModulePreDestroyControlsEv",
     "CEditorModuleRTS::ModulePreDestroyControls()"},
    {"_ZN16CEditorModuleRTS21ModuleDestroyControlsEv", "CEditorModuleRTS::ModuleDestroyControls()"},
    {"_ZN16CEditorModuleRTS25ModulePostCreateMainFrameEv",
     "CEditorModuleRTS::ModulePostCreateMainFrame()"},
}};

/// Every entry a module library exports, in the order the loader binds and reports them. Each
/// of them but FROM_ANGLE_AXIS is required.
inline constexpr std::array<const SEntryName *, 5 + HOOK_COUNT> ALL_ENTRIES{
    &GET_EDITOR_MODULE0,
    &GET_EDITOR_MODULE_REGISTRATOR,
    &REGISTER_MAP_EDITOR_TYPE_DELAYED,
    &ANGLE_AXIS_CHECK_IGNORE,
    &FROM_ANGLE_AXIS,
    &HOOKS[0],
    &HOOKS[1],
    &HOOKS[2],
    &HOOKS[3],
    &HOOKS[4],
    &HOOKS[5],
    &HOOKS[6],
    &HOOKS[7],
    &HOOKS[8]};

} // namespace NModuleLoader
