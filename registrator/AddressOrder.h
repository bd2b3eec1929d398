//===- registrator/AddressOrder.h - Putting objects in the order of addresses -*- C++ -*-===//
#pragma once

#include <cstddef>
#include <cstdint>

/// An object, and the address that orders it.
struct SAddressed {
  std::uintptr_t nAddress;
  void *pObject;
};

/// Sorts `n` items by the cache line their address lies on, least first, items on one line in
/// the order they were given; uses `pScratch` (room for `n` items) as it goes, and returns
/// where the sorted items are: `pItems` or `pScratch`.
///
/// A radix sort: a pass or two over the items whatever their order, where a comparison sort
/// would take some twenty for a million of them.
SAddressed *SortByLine(SAddressed *pItems, SAddressed *pScratch, std::size_t n) noexcept;
