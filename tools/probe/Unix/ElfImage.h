//===- tools/probe/Unix/ElfImage.h - What an ELF object shows the dynamic linker -*- C++ -*-===//
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace NProbe {

/// One entry of an object's dynamic symbol table.
struct SElfSymbol {
  std::string name;
  unsigned char nBinding;    // STB_*
  unsigned char nType;       // STT_*
  unsigned char nVisibility; // STV_*
  bool bDefined;             // False for references to other objects.
};

/// An ELF object read as the dynamic linker reads it, through its dynamic section: its dynamic
/// symbols, the relocations that name them, its RUNPATH and its flags. Read from the object
/// loaded in this process, or from a file, whose addresses are translated through its loadable
/// segments; copies share what they read.
class CElfImage {
public:
  /// The object that `pHandle` (from dlopen) loaded, read in place: valid while it stays
  /// loaded. Throws std::runtime_error if the loader does not know the handle or the object
  /// has no dynamic symbol table.
  static CElfImage OfLoaded(void *pHandle);

  /// The ELF file at `path`, read whole. Throws std::runtime_error if it cannot be read, is not a
  /// 64-bit ELF object of this machine's byte order, has no dynamic symbol table, or
  /// points outside itself.
  static CElfImage OfFile(const std::string &path);

  /// Every entry of the dynamic symbol table but the reserved first, in the table's order.
  std::vector<SElfSymbol> Symbols() const;

  /// The names of every symbol the object defines in its dynamic symbol table, which other
  /// objects may bind to.
  std::vector<std::string> Definitions() const;

  /// The names of the object's STB_GNU_UNIQUE definitions: each keeps it loaded for ever.
  std::vector<std::string> UniqueSymbols() const;

  /// The addresses of the slots that the object's relocations naming `symbol` fill (a slot of
  /// its global offset table, for one); empty if none names it. In a loaded object the dynamic
  /// linker has written the address of the symbol there; in a file they are the addresses as
  /// linked, which only locate the slots.
  std::vector<std::uintptr_t> SlotsNaming(std::string_view symbol) const;

  /// The object's RUNPATH, where the loader looks for its dependencies; empty if it has none.
  std::string Runpath() const;

  /// True if the dynamic linker binds the object's references to its own definitions first
  /// (DT_SYMBOLIC), so that no other object can interpose them.
  bool IsSymbolic() const { return m_bSymbolic; }

  /// True if the object asks never to be unloaded (DF_1_NODELETE).
  bool IsNoDelete() const { return m_bNoDelete; }

private:
  class CReader;
  struct SRelocation {
    std::size_t nSymbol;
    std::uintptr_t nSlot;
  };

  CElfImage() = default;
  const char *NameOf(std::size_t nSymbol) const;

  std::shared_ptr<const std::string> m_pFile; // The bytes read, for an image of a file.
  const void *m_pSymbols = nullptr;           // ElfW(Sym)[m_nSymbols]
  std::size_t m_nSymbols = 0;
  const char *m_szStrings = nullptr; // m_nStringBytes of them, the last a terminator.
  std::size_t m_nStringBytes = 0;
  std::vector<SRelocation> m_relocations;
  std::size_t m_nRunpath = 0; // Offset in the strings; 0 for none, the empty string.
  bool m_bSymbolic = false;
  bool m_bNoDelete = false;
};

} // namespace NProbe
