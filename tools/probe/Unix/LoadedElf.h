//===- tools/probe/Unix/LoadedElf.h - What a loaded object shows the dynamic linker -*- C++ -*-===//
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace NProbe {

/// A loaded ELF object read through its dynamic section in memory: the relocations the dynamic
/// linker applied to it, its symbols and its flags. Valid while the object stays loaded.
class CLoadedElf {
public:
  /// Reads the object that `pHandle` (from dlopen) loaded. Throws std::runtime_error if the
  /// loader does not know the handle or the object has no symbol table.
  explicit CLoadedElf(void *pHandle);

  /// Where the dynamic linker wrote the address of `symbol` for each relocation of the object
  /// that names it (a slot of its global offset table, for one); empty if none names it.
  std::vector<const void *const *> SlotsNaming(std::string_view symbol) const;

  /// True if the dynamic linker binds the object's references to its own definitions first
  /// (DT_SYMBOLIC), so that no other object can interpose them.
  bool IsSymbolic() const { return m_bSymbolic; }

  /// True if the object asks never to be unloaded (DF_1_NODELETE).
  bool IsNoDelete() const { return m_bNoDelete; }

  /// The names of the object's STB_GNU_UNIQUE definitions: each keeps it loaded for ever.
  std::vector<std::string> UniqueSymbols() const;

  /// The names of every symbol the object defines in its dynamic symbol table, which other
  /// objects may bind to.
  std::vector<std::string> Definitions() const;

private:
  struct SRelocation {
    unsigned long nSymbol;
    const void *const *pSlot;
  };
  const char *NameOf(unsigned long nSymbol) const;

  const void *m_pSymbols = nullptr; // ElfW(Sym)[m_nSymbols]
  std::size_t m_nSymbols = 0;
  const char *m_szStrings = nullptr;
  std::vector<SRelocation> m_relocations;
  bool m_bSymbolic = false;
  bool m_bNoDelete = false;
};

} // namespace NProbe
