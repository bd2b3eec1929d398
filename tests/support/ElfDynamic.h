//===- tests/support/ElfDynamic.h - What a shared object shows the loader -*- C++ -*-===//
#pragma once

#include <string>
#include <vector>

namespace NTestSupport {

/// One entry of a shared object's dynamic symbol table.
struct SDynamicSymbol {
  std::string name;
  unsigned char nBinding;    // STB_*
  unsigned char nType;       // STT_*
  unsigned char nVisibility; // STV_*
  bool bDefined;             // False for references to other objects.
};

/// The dynamic symbol table and the RUNPATH of a 64-bit ELF shared object.
struct SDynamicInfo {
  std::vector<SDynamicSymbol> symbols;
  std::string runpath; // Empty if there is none.
};

/// Reads `path`; throws std::runtime_error if it is not a 64-bit ELF file.
SDynamicInfo ReadDynamicInfo(const std::string &path);

/// The names of the defined symbols of `info`.
std::vector<std::string> DefinedNames(const SDynamicInfo &info);

} // namespace NTestSupport
