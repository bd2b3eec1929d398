//===- registrator/AddressOrder.cpp - Putting objects in the order of addresses --===//
#include "registrator/AddressOrder.h"

#include <algorithm>
#include <utility>

namespace {
// Digits of 11 bits: the counts of a pass stay in the first-level cache. Two passes cover items
// on 4 million cache lines, 256 MiB; three cover 512 GiB.
constexpr unsigned DIGIT_BITS = 11;
// Within a cache line the order does not matter, and ignoring it saves a pass over a store of a
// few MiB.
constexpr unsigned LINE_BITS = 6;
constexpr std::size_t DIGITS = std::size_t{1} << DIGIT_BITS;
} // namespace

SAddressed *SortByLine(SAddressed *pItems, SAddressed *pScratch, std::size_t n) noexcept {
  if (n < 2)
    return pItems;
  const auto [pLeast, pGreatest] =
      std::minmax_element(pItems, pItems + n, [](const SAddressed &lhs, const SAddressed &rhs) {
        return lhs.nAddress < rhs.nAddress;
      });
  const std::uintptr_t nBase = pLeast->nAddress >> LINE_BITS;
  const std::uintptr_t nSpan = (pGreatest->nAddress >> LINE_BITS) - nBase;
  // Least significant digit first: each pass keeps the order of the one before among equals.
  for (unsigned nShift = 0; nShift < 8 * sizeof(std::uintptr_t) && (nSpan >> nShift) != 0;
       nShift += DIGIT_BITS) {
    std::size_t counts[DIGITS] = {};
    const auto Digit = [nBase, nShift](const SAddressed &item) {
      return (((item.nAddress >> LINE_BITS) - nBase) >> nShift) & (DIGITS - 1);
    };
    for (std::size_t i = 0; i < n; ++i)
      ++counts[Digit(pItems[i])];
    std::size_t nStart = 0;
    for (std::size_t &nCount : counts)
      nStart += std::exchange(nCount, nStart);
    for (std::size_t i = 0; i < n; ++i)
      pScratch[counts[Digit(pItems[i])]++] = pItems[i];
    std::swap(pItems, pScratch);
  }
  return pItems;
}
