//===- registrator/AddressOrder.cpp - Putting objects in the order of addresses --===//
#include "registrator/AddressOrder.h"

#include <utility>

void NAddressOrder::PlaceFromCounts(SCounts &counts) noexcept {
  for (std::size_t(&places)[DIGITS] : counts.places) {
    std::size_t nPlace = 0;
    for (std::size_t &nCount : places)
      nPlace += std::exchange(nCount, nPlace);
  }
}
