//===- tools/loader/EntryNames.h - Names the editor binds a module library by -*- C++ -*-===//
//
// The entries a module library exports and an editor binds, by their Itanium C++ ABI names and
// their declarations, made from their lists: module/ModuleEntries.def and the hooks of
// module/EditorModuleHooks.def. On Windows the editor binds them by their MSVC decorated names
// instead: ExportedName (SharedLibrary.h) gives the name of this platform.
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

namespace NDetail {
/// What an entry of module/ModuleEntries.def is.
enum class EEntryKind { FUNCTION, DATA };
} // namespace NDetail

/// The entries that are not hooks, each by the name of module/ModuleEntries.def:
/// GET_EDITOR_MODULE0, GET_EDITOR_MODULE_REGISTRATOR, REGISTER_MAP_EDITOR_TYPE_DELAYED,
/// ANGLE_AXIS_CHECK_IGNORE (the flag that silences the axis check of CQuat::FromAngleAxis) and
/// FROM_ANGLE_AXIS (the library's own copy of CQuat::FromAngleAxis, which a library may lack).
#define EDITOR_MODULE_ENTRY(ID, MANGLED, DECLARATION, KIND, REQUIRED, USE)                         \
  inline constexpr SEntryName ID{                                                                  \
      MANGLED, DECLARATION, NDetail::EEntryKind::KIND == NDetail::EEntryKind::DATA, REQUIRED};
#include "module/ModuleEntries.def"

/// The number of entries that are not hooks.
inline constexpr std::size_t OTHER_ENTRY_COUNT = 0
#define EDITOR_MODULE_ENTRY(ID, MANGLED, DECLARATION, KIND, REQUIRED, USE) +1
#include "module/ModuleEntries.def"
    ;

/// The number of lifecycle hooks of IEditorModule (module/EditorModuleHooks.def).
inline constexpr std::size_t HOOK_COUNT = 0
#define EDITOR_MODULE_HOOK(NAME, STEP) +1
#include "module/EditorModuleHooks.def"
    ;

namespace NDetail {
/// The Itanium C++ ABI name of the hook `szName` of CEditorModuleRTS: the nested name
/// (`N`, each part with its length, `E`) of a function taking no parameter (`v`). Typed nowhere
/// else: the tests compare it with what the compiler gave the library (its dynamic symbols on
/// Linux; the names the build paired on Windows, while compiling).
template <std::size_t N> struct SHookName {
  char sz[N + 32] = {};

  explicit constexpr SHookName(const char (&szName)[N]) {
    std::size_t nAt = 0;
    const auto Append = [&](const char *szText) {
      while (*szText != '\0')
        sz[nAt++] = *szText++;
    };
    Append("_ZN16CEditorModuleRTS");
    char digits[8] = {};
    std::size_t nDigits = 0;
    for (std::size_t nLength = N - 1; nLength != 0; nLength /= 10)
      digits[nDigits++] = static_cast<char>('0' + nLength % 10);
    while (nDigits != 0)
      sz[nAt++] = digits[--nDigits];
    Append(szName);
    Append("Ev");
  }
};

#define EDITOR_MODULE_HOOK(NAME, STEP) inline constexpr SHookName NAME##_NAME{#NAME};
#include "module/EditorModuleHooks.def"
} // namespace NDetail

/// The exported hooks of CEditorModuleRTS, in the order of IEditorModule's dispatch slots. An
/// editor calls them through the module's interface (HookCalls.h); the loader binds them to
/// tell where they lie.
inline constexpr std::array<SEntryName, HOOK_COUNT> HOOKS{{
#define EDITOR_MODULE_HOOK(NAME, STEP) {NDetail::NAME##_NAME.sz, "CEditorModuleRTS::" #NAME "()"},
#include "module/EditorModuleHooks.def"
}};

/// Every entry a module library exports, in the order the loader binds and reports them: those
/// of module/ModuleEntries.def, then the hooks in slot order. Each of them but FROM_ANGLE_AXIS is
/// required.
inline constexpr auto ALL_ENTRIES = [] {
  std::array<const SEntryName *, OTHER_ENTRY_COUNT + HOOK_COUNT> entries{
#define EDITOR_MODULE_ENTRY(ID, MANGLED, DECLARATION, KIND, REQUIRED, USE) &ID,
#include "module/ModuleEntries.def"
  };
  for (std::size_t nSlot = 0; nSlot < HOOK_COUNT; ++nSlot)
    entries[OTHER_ENTRY_COUNT + nSlot] = &HOOKS[nSlot];
  return entries;
}();

} // namespace NModuleLoader
