//===- tools/probe/Unix/LoadedElf.cpp - What a loaded object shows the dynamic linker ===//
#include "tools/probe/Unix/LoadedElf.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace NProbe {

namespace {

using Symbol = ElfW(Sym);
using Rela = ElfW(Rela);

// The number of entries of the dynamic symbol table, which only the hash tables tell.
std::size_t SymbolCount(const std::uint32_t *pHash, const std::uint32_t *pGnuHash) {
  // The classic hash table has one chain entry per symbol, so its count needs no walk and is taken
  // first.
  if (pHash != nullptr)
    return pHash[1]; // nchain
  if (pGnuHash == nullptr)
    return 0;
  // The GNU hash table lists the hashed symbols bucket by bucket, from `nFirst` on; the last
  // chain of the highest bucket ends with a value whose low bit is set.
  const std::uint32_t nBuckets = pGnuHash[0];
  const std::uint32_t nFirst = pGnuHash[1];
  const std::uint32_t nBloomWords = pGnuHash[2];
  // The Bloom filter's words are address-sized, hence the cast before nBloomWords is added: with 2
  // of them in a 64-bit object, the buckets begin 16 + 16 = 32 bytes into the table.
  const auto *pBuckets = reinterpret_cast<const std::uint32_t *>(
      reinterpret_cast<const ElfW(Addr) *>(pGnuHash + 4) + nBloomWords);
  const std::uint32_t *pChains = pBuckets + nBuckets;
  // A bucket holds the index of its first symbol, or 0 if empty, so the largest starts the last
  // chain. With nFirst 5 and a largest bucket of 9, the walk starts at pChains[4]; if that is even
  // and pChains[5] odd, nLast stops at 10 and the count is 11.
  std::uint32_t nLast = *std::max_element(pBuckets, pBuckets + nBuckets);
  // All buckets are empty: only the unhashed symbols below nFirst are known.
  if (nLast < nFirst)
    return nFirst;
  while ((pChains[nLast - nFirst] & 1) == 0)
    ++nLast;
  return nLast + 1;
}

} // namespace

CLoadedElf::CLoadedElf(void *pHandle) {
  link_map *pMap = nullptr;
  if (::dlinfo(pHandle, RTLD_DI_LINKMAP, &pMap) != 0 || pMap == nullptr)
    throw std::runtime_error("the loader knows no such object");
  const ElfW(Addr) base = pMap->l_addr;
  // glibc relocates the addresses of the dynamic section in place; where it does not, they are
  // still relative to the object's base.
  const auto At = [base](ElfW(Addr) address) {
    // With a base of 0x7f0000000000, 0x3a8 gets the base added, while 0x7f00000003a8 is taken as
    // already relocated. A base of 0 changes nothing.
    return reinterpret_cast<const void *>(address < base ? base + address : address);
  };
  const std::uint32_t *pHash = nullptr;
  const std::uint32_t *pGnuHash = nullptr;
  const Rela *pRela = nullptr;
  const Rela *pPltRela = nullptr;
  std::size_t nRelaBytes = 0;
  std::size_t nPltRelaBytes = 0;
  // Entries may come in any order, so tables and their sizes are only collected here and used
  // after the loop.
  for (const ElfW(Dyn) *pDyn = pMap->l_ld; pDyn->d_tag != DT_NULL; ++pDyn) {
    switch (pDyn->d_tag) {
    case DT_SYMTAB:
      m_pSymbols = At(pDyn->d_un.d_ptr);
      break;
    case DT_STRTAB:
      m_szStrings = static_cast<const char *>(At(pDyn->d_un.d_ptr));
      break;
    case DT_HASH:
      pHash = static_cast<const std::uint32_t *>(At(pDyn->d_un.d_ptr));
      break;
    case DT_GNU_HASH:
      pGnuHash = static_cast<const std::uint32_t *>(At(pDyn->d_un.d_ptr));
      break;
    case DT_RELA:
      pRela = static_cast<const Rela *>(At(pDyn->d_un.d_ptr));
      break;
    case DT_RELASZ:
      nRelaBytes = pDyn->d_un.d_val;
      break;
    case DT_JMPREL:
      pPltRela = static_cast<const Rela *>(At(pDyn->d_un.d_ptr));
      break;
    case DT_PLTRELSZ:
      nPltRelaBytes = pDyn->d_un.d_val;
      break;
    case DT_SYMBOLIC:
      m_bSymbolic = true;
      break;
    case DT_FLAGS:
      // Either tag can ask for symbolic binding, so this must not clear what DT_SYMBOLIC set.
      m_bSymbolic = m_bSymbolic || (pDyn->d_un.d_val & DF_SYMBOLIC) != 0;
      break;
    case DT_FLAGS_1:
      m_bNoDelete = (pDyn->d_un.d_val & DF_1_NODELETE) != 0;
      break;
    default:
      break;
    }
  }
  if (m_pSymbols == nullptr || m_szStrings == nullptr)
    throw std::runtime_error("the object has no dynamic symbol table");
  m_nSymbols = SymbolCount(pHash, pGnuHash);
  // Relocations for data and for the procedure linkage table lie in separate tables, and an object
  // may lack either: a null table or a size of 0 adds nothing.
  for (auto [pTable, nBytes] : {std::pair{pRela, nRelaBytes}, std::pair{pPltRela, nPltRelaBytes}}) {
    for (std::size_t i = 0; pTable != nullptr && i < nBytes / sizeof(Rela); ++i) {
      const unsigned long nSymbol = ELF64_R_SYM(pTable[i].r_info);
      // Symbol 0 means the relocation names none, as a base-relative one does. r_offset stays
      // relative to the base even in memory, so the base is added without At.
      if (nSymbol != 0)
        m_relocations.push_back(
            {nSymbol, static_cast<const void *const *>(
                          reinterpret_cast<const void *>(base + pTable[i].r_offset))});
    }
  }
}

// The index is not checked against m_nSymbols, so callers pass one from a relocation or below that
// count. The result points into the object's own strings.
const char *CLoadedElf::NameOf(unsigned long nSymbol) const {
  return m_szStrings + static_cast<const Symbol *>(m_pSymbols)[nSymbol].st_name;
}

std::vector<const void *const *> CLoadedElf::SlotsNaming(std::string_view symbol) const {
  std::vector<const void *const *> slots;
  for (const SRelocation &relocation : m_relocations)
    if (NameOf(relocation.nSymbol) == symbol)
      slots.push_back(relocation.pSlot);
  return slots;
}

std::vector<std::string> CLoadedElf::Definitions() const {
  std::vector<std::string> names;
  const auto *pSymbols = static_cast<const Symbol *>(m_pSymbols);
  // Entry 0 is the reserved null symbol. If no hash table gave a count, m_nSymbols is 0 and the
  // result is empty.
  for (std::size_t i = 1; i < m_nSymbols; ++i)
    if (pSymbols[i].st_shndx != SHN_UNDEF &&
        ELF64_ST_VISIBILITY(pSymbols[i].st_other) != STV_HIDDEN)
      names.push_back(NameOf(i));
  return names;
}

std::vector<std::string> CLoadedElf::UniqueSymbols() const {
  std::vector<std::string> names;
  const auto *pSymbols = static_cast<const Symbol *>(m_pSymbols);
  for (std::size_t i = 1; i < m_nSymbols; ++i)
    if (ELF64_ST_BIND(pSymbols[i].st_info) == STB_GNU_UNIQUE && pSymbols[i].st_shndx != SHN_UNDEF)
      names.push_back(NameOf(i));
  return names;
}

} // namespace NProbe
