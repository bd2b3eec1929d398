//===- tests/support/ElfDynamic.cpp - What a shared object shows the loader ------===//
#include "tests/support/ElfDynamic.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace NTestSupport {

namespace {

// Loads a whole ELF file into memory and walks its section headers, copying out the dynamic
// symbols and the run path. The image hands out references into its own buffer, so they hold only
// while it lives; ReadDynamicInfo keeps none of them, just copied strings and numbers. Because the
// walk relies on section headers, a file that has none yields an empty result.
class CElfImage {
public:
  explicit CElfImage(const std::string &path) : m_path(path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
      throw std::runtime_error(path + ": cannot be opened");
    m_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const auto &header = At<Elf64_Ehdr>(0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
      throw std::runtime_error(path + ": not a 64-bit ELF file");
  }

  template <class T> const T &At(std::size_t nOffset) const {
    // Comparing what remains, instead of adding sizeof(T) to the offset, avoids wraparound on a
    // huge offset. With 100 bytes and a 64-byte T, offset 36 passes and 37 throws.
    if (nOffset > m_bytes.size() || m_bytes.size() - nOffset < sizeof(T))
      throw std::runtime_error(m_path + ": truncated ELF file");
    return *reinterpret_cast<const T *>(m_bytes.data() + nOffset);
  }

  const Elf64_Shdr &Section(std::size_t nIndex) const {
    const auto &header = At<Elf64_Ehdr>(0);
    if (nIndex >= header.e_shnum)
      throw std::runtime_error(m_path + ": bad section index");
    return At<Elf64_Shdr>(header.e_shoff + nIndex * header.e_shentsize);
  }

  std::size_t SectionCount() const { return At<Elf64_Ehdr>(0).e_shnum; }

  std::string String(const Elf64_Shdr &table, std::size_t nOffset) const {
    if (nOffset >= table.sh_size)
      throw std::runtime_error(m_path + ": bad string offset");
    const char *pStart = m_bytes.data() + table.sh_offset + nOffset;
    return std::string(pStart, strnlen(pStart, table.sh_size - nOffset));
  }

private:
  std::string m_path;
  std::string m_bytes;
};

} // namespace

SDynamicInfo ReadDynamicInfo(const std::string &path) {
  const CElfImage image(path);
  SDynamicInfo info;
  for (std::size_t i = 0; i < image.SectionCount(); ++i) {
    const Elf64_Shdr &section = image.Section(i);
    const Elf64_Shdr *pStrings = nullptr;
    // In both section types, sh_link is the index of the string table that their name offsets
    // refer to.
    if (section.sh_type == SHT_DYNSYM || section.sh_type == SHT_DYNAMIC)
      pStrings = &image.Section(section.sh_link);
    if (section.sh_type == SHT_DYNSYM) {
      // Entry 0 is the reserved null symbol.
      for (std::size_t n = 1; n < section.sh_size / sizeof(Elf64_Sym); ++n) {
        const auto &symbol = image.At<Elf64_Sym>(section.sh_offset + n * sizeof(Elf64_Sym));
        // st_info packs the binding above the low four bits and the type in them: 0x12 gives
        // binding 1 (STB_GLOBAL) and type 2 (STT_FUNC).
        info.symbols.push_back({image.String(*pStrings, symbol.st_name),
                                static_cast<unsigned char>(ELF64_ST_BIND(symbol.st_info)),
                                static_cast<unsigned char>(ELF64_ST_TYPE(symbol.st_info)),
                                static_cast<unsigned char>(ELF64_ST_VISIBILITY(symbol.st_other)),
                                symbol.st_shndx != SHN_UNDEF});
      }
    } else if (section.sh_type == SHT_DYNAMIC) {
      for (std::size_t n = 0; n < section.sh_size / sizeof(Elf64_Dyn); ++n) {
        const auto &entry = image.At<Elf64_Dyn>(section.sh_offset + n * sizeof(Elf64_Dyn));
        // The value is an offset into the linked string table, not an address. A file with only
        // the older DT_RPATH leaves runpath empty.
        if (entry.d_tag == DT_RUNPATH)
          info.runpath = image.String(*pStrings, entry.d_un.d_val);
      }
    }
  }
  return info;
}

std::vector<std::string> DefinedNames(const SDynamicInfo &info) {
  std::vector<std::string> names;
  for (const SDynamicSymbol &symbol : info.symbols)
    if (symbol.bDefined)
      names.push_back(symbol.name);
  return names;
}

} // namespace NTestSupport
