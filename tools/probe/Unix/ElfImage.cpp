//===- tools/probe/Unix/ElfImage.cpp - What an ELF object shows the dynamic linker -------===//
#include "tools/probe/Unix/ElfImage.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>

namespace NProbe {

namespace {

using Addr = ElfW(Addr);
using Dyn = ElfW(Dyn);
using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Rela = ElfW(Rela);
using Shdr = ElfW(Shdr);
using Sym = ElfW(Sym);
static_assert(sizeof(Addr) == 8, "the loader's objects are read as 64-bit ones");

const Sym *SymbolTable(const void *pSymbols) {
  return static_cast<const Sym *>(pSymbols);
}

} // namespace

// Reads the dynamic section of an image whose addresses `m_at` places in this process, checking
// each table against the image's bounds where it has any.
class CElfImage::CReader {
public:
  // The `nBytes` at the image's address `address`; throws std::runtime_error if they lie
  // outside the image.
  using Locate = std::function<const void *(Addr address, std::size_t nBytes)>;

  CReader(Locate at, std::uintptr_t nBias) : m_at(std::move(at)), m_nBias(nBias) {}

  // Fills `image` from the `nEntries` entries (at most; DT_NULL ends them) at `pDynamic`, its
  // symbol table at least `nListedSymbols` long.
  void Read(const Dyn *pDynamic, std::size_t nEntries, std::size_t nListedSymbols,
            CElfImage &image) const {
    Addr symbols = 0, strings = 0, hash = 0, gnuHash = 0, rela = 0, pltRela = 0;
    std::size_t nRelaBytes = 0, nPltRelaBytes = 0;
    for (std::size_t i = 0; i < nEntries && pDynamic[i].d_tag != DT_NULL; ++i) {
      const Dyn &entry = pDynamic[i];
      switch (entry.d_tag) {
      case DT_SYMTAB:
        symbols = entry.d_un.d_ptr;
        break;
      case DT_STRTAB:
        strings = entry.d_un.d_ptr;
        break;
      case DT_STRSZ:
        image.m_nStringBytes = entry.d_un.d_val;
        break;
      case DT_HASH:
        hash = entry.d_un.d_ptr;
        break;
      case DT_GNU_HASH:
        gnuHash = entry.d_un.d_ptr;
        break;
      case DT_RELA:
        rela = entry.d_un.d_ptr;
        break;
      case DT_RELASZ:
        nRelaBytes = entry.d_un.d_val;
        break;
      case DT_JMPREL:
        pltRela = entry.d_un.d_ptr;
        break;
      case DT_PLTRELSZ:
        nPltRelaBytes = entry.d_un.d_val;
        break;
      case DT_RUNPATH:
        image.m_nRunpath = entry.d_un.d_val;
        break;
      case DT_SYMBOLIC:
        image.m_bSymbolic = true;
        break;
      case DT_FLAGS:
        image.m_bSymbolic = image.m_bSymbolic || (entry.d_un.d_val & DF_SYMBOLIC) != 0;
        break;
      case DT_FLAGS_1:
        image.m_bNoDelete = (entry.d_un.d_val & DF_1_NODELETE) != 0;
        break;
      default:
        break;
      }
    }
    if (symbols == 0 || strings == 0 || image.m_nStringBytes == 0)
      throw std::runtime_error("the object has no dynamic symbol table");
    image.m_szStrings = At<char>(strings, image.m_nStringBytes);
    // Every name is then a string that ends inside the table.
    if (image.m_szStrings[image.m_nStringBytes - 1] != '\0' ||
        image.m_nRunpath >= image.m_nStringBytes)
      throw std::runtime_error("the object's dynamic string table is malformed");
    // A GNU hash table counts only the symbols that other objects may look up: references to
    // other objects, which only relocations name, may lie past them.
    image.m_nSymbols = std::max(nListedSymbols, SymbolCount(hash, gnuHash));
    for (auto [table, nBytes] : {std::pair{rela, nRelaBytes}, std::pair{pltRela, nPltRelaBytes}}) {
      const std::size_t nRelocations = table != 0 ? nBytes / sizeof(Rela) : 0;
      const Rela *pTable = At<Rela>(table, nRelocations);
      for (std::size_t i = 0; i < nRelocations; ++i) {
        const std::size_t nSymbol = ELF64_R_SYM(pTable[i].r_info);
        image.m_nSymbols = std::max(image.m_nSymbols, nSymbol + 1);
        if (nSymbol != 0)
          image.m_relocations.push_back({nSymbol, m_nBias + pTable[i].r_offset});
      }
    }
    image.m_pSymbols = At<Sym>(symbols, image.m_nSymbols);
  }

private:
  template <class T> const T *At(Addr address, std::size_t nCount) const {
    if (nCount > std::numeric_limits<std::size_t>::max() / sizeof(T))
      throw std::runtime_error("a table of the object is too large");
    return static_cast<const T *>(m_at(address, nCount * sizeof(T)));
  }

  // The number of entries of the dynamic symbol table that the hash tables count, the only
  // count the dynamic section gives.
  std::size_t SymbolCount(Addr hash, Addr gnuHash) const {
    if (hash != 0)
      return At<std::uint32_t>(hash, 2)[1]; // nchain
    if (gnuHash == 0)
      return 0;
    // The GNU hash table lists the hashed symbols bucket by bucket, from `nFirst` on; the last
    // chain of the highest bucket ends with a value whose low bit is set.
    const std::uint32_t *pHeader = At<std::uint32_t>(gnuHash, 4);
    const std::uint32_t nBuckets = pHeader[0];
    const std::uint32_t nFirst = pHeader[1];
    const std::uint32_t nBloomWords = pHeader[2];
    const Addr buckets = gnuHash + 4 * sizeof(std::uint32_t) + Addr{nBloomWords} * sizeof(Addr);
    const std::uint32_t *pBuckets = At<std::uint32_t>(buckets, nBuckets);
    const Addr chains = buckets + Addr{nBuckets} * sizeof(std::uint32_t);
    std::uint32_t nLast = nBuckets != 0 ? *std::max_element(pBuckets, pBuckets + nBuckets) : 0;
    if (nLast < nFirst)
      return nFirst;
    while ((*At<std::uint32_t>(chains + Addr{nLast - nFirst} * sizeof(std::uint32_t), 1) & 1) == 0)
      ++nLast;
    return std::size_t{nLast} + 1;
  }

  Locate m_at;
  std::uintptr_t m_nBias; // What the loader added to the addresses as linked.
};

CElfImage CElfImage::OfLoaded(void *pHandle) {
  link_map *pMap = nullptr;
  if (::dlinfo(pHandle, RTLD_DI_LINKMAP, &pMap) != 0 || pMap == nullptr)
    throw std::runtime_error("the loader knows no such object");
  const Addr base = pMap->l_addr;
  // glibc relocates the addresses of the dynamic section in place; where it does not, they are
  // still relative to the object's base. The loaded image has no bounds to check against.
  const CReader reader(
      [base](Addr address, std::size_t) {
        return reinterpret_cast<const void *>(address < base ? base + address : address);
      },
      base);
  CElfImage image;
  reader.Read(pMap->l_ld, std::numeric_limits<std::size_t>::max(), 0, image);
  return image;
}

CElfImage CElfImage::OfFile(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream)
    throw std::runtime_error(path + ": cannot be opened");
  auto pFile = std::make_shared<const std::string>(std::istreambuf_iterator<char>(stream),
                                                   std::istreambuf_iterator<char>());
  const std::string &bytes = *pFile;
  // The file's `nBytes` from `nOffset` on, or null if they lie outside it.
  const auto Within = [&bytes](std::size_t nOffset, std::size_t nBytes) -> const char * {
    return nOffset <= bytes.size() && nBytes <= bytes.size() - nOffset ? bytes.data() + nOffset
                                                                       : nullptr;
  };
  const auto *pHeader = reinterpret_cast<const Ehdr *>(Within(0, sizeof(Ehdr)));
  constexpr unsigned char NATIVE_ORDER =
      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (pHeader == nullptr || std::memcmp(pHeader->e_ident, ELFMAG, SELFMAG) != 0 ||
      pHeader->e_ident[EI_CLASS] != ELFCLASS64 || pHeader->e_ident[EI_DATA] != NATIVE_ORDER)
    throw std::runtime_error(path + ": not a 64-bit ELF file of this machine's byte order");
  const auto *pSegments = reinterpret_cast<const Phdr *>(
      pHeader->e_phentsize == sizeof(Phdr)
          ? Within(pHeader->e_phoff, std::size_t{pHeader->e_phnum} * sizeof(Phdr))
          : nullptr);
  if (pSegments == nullptr)
    throw std::runtime_error(path + ": its program headers are malformed");
  std::vector<Phdr> loads;
  const Phdr *pDynamic = nullptr;
  for (const Phdr &segment : std::span(pSegments, pHeader->e_phnum)) {
    if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
      continue;
    if (Within(segment.p_offset, segment.p_filesz) == nullptr)
      throw std::runtime_error(path + ": a segment lies outside the file");
    if (segment.p_type == PT_LOAD)
      loads.push_back(segment);
    else
      pDynamic = &segment;
  }
  if (pDynamic == nullptr)
    throw std::runtime_error(path + ": the object has no dynamic section");
  // An address as linked lies in the file where the loadable segment that holds it was read
  // from; what the loader fills with zeros past a segment's bytes is in no file.
  const CReader reader(
      [loads, Within](Addr address, std::size_t nBytes) {
        for (const Phdr &segment : loads) {
          const Addr nInto = address - segment.p_vaddr;
          if (address >= segment.p_vaddr && nInto <= segment.p_filesz &&
              nBytes <= segment.p_filesz - nInto)
            return static_cast<const void *>(Within(segment.p_offset + nInto, nBytes));
        }
        throw std::runtime_error("a table of the object lies outside the file");
      },
      0);
  // The section headers, which the loader does without, count the symbols that neither the
  // hash tables nor the relocations name.
  std::size_t nListedSymbols = 0;
  const auto *pSections = reinterpret_cast<const Shdr *>(
      pHeader->e_shentsize == sizeof(Shdr)
          ? Within(pHeader->e_shoff, std::size_t{pHeader->e_shnum} * sizeof(Shdr))
          : nullptr);
  for (const Shdr &section : std::span(pSections, pSections != nullptr ? pHeader->e_shnum : 0))
    if (section.sh_type == SHT_DYNSYM)
      nListedSymbols = section.sh_size / sizeof(Sym);
  CElfImage image;
  try {
    reader.Read(reinterpret_cast<const Dyn *>(bytes.data() + pDynamic->p_offset),
                pDynamic->p_filesz / sizeof(Dyn), nListedSymbols, image);
  } catch (const std::runtime_error &error) {
    throw std::runtime_error(path + ": " + error.what());
  }
  image.m_pFile = std::move(pFile);
  return image;
}

const char *CElfImage::NameOf(std::size_t nSymbol) const {
  const std::size_t nName = SymbolTable(m_pSymbols)[nSymbol].st_name;
  if (nName >= m_nStringBytes)
    throw std::runtime_error("a symbol's name lies outside the dynamic string table");
  return m_szStrings + nName;
}

std::vector<SElfSymbol> CElfImage::Symbols() const {
  std::vector<SElfSymbol> symbols;
  // Entry 0 is the reserved null symbol.
  for (std::size_t i = 1; i < m_nSymbols; ++i) {
    const Sym &symbol = SymbolTable(m_pSymbols)[i];
    symbols.push_back({NameOf(i), static_cast<unsigned char>(ELF64_ST_BIND(symbol.st_info)),
                       static_cast<unsigned char>(ELF64_ST_TYPE(symbol.st_info)),
                       static_cast<unsigned char>(ELF64_ST_VISIBILITY(symbol.st_other)),
                       symbol.st_shndx != SHN_UNDEF});
  }
  return symbols;
}

std::vector<std::string> CElfImage::Definitions() const {
  std::vector<std::string> names;
  for (const SElfSymbol &symbol : Symbols())
    if (symbol.bDefined && symbol.nVisibility != STV_HIDDEN)
      names.push_back(symbol.name);
  return names;
}

std::vector<std::string> CElfImage::UniqueSymbols() const {
  std::vector<std::string> names;
  for (const SElfSymbol &symbol : Symbols())
    if (symbol.bDefined && symbol.nBinding == STB_GNU_UNIQUE)
      names.push_back(symbol.name);
  return names;
}

std::vector<std::uintptr_t> CElfImage::SlotsNaming(std::string_view symbol) const {
  std::vector<std::uintptr_t> slots;
  for (const SRelocation &relocation : m_relocations)
    if (NameOf(relocation.nSymbol) == symbol)
      slots.push_back(relocation.nSlot);
  return slots;
}

std::string CElfImage::Runpath() const {
  return m_szStrings + m_nRunpath;
}

} // namespace NProbe
