//===- registrator/AddressOrder.h - Putting objects in the order of addresses -*- C++ -*-===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

/// A radix sort of objects by the cache line an address of theirs lies on: least significant
/// digit first, each pass keeping the order of the one before among equals, so that two passes
/// over the objects put them in order whatever order they came in, where a comparison sort would
/// take some twenty for a million of them.
///
/// The lines are taken modulo 2^22 (256 MiB of memory), so that no pass is spent on the span:
/// objects farther apart than that sort as if they lay within it, and come out as a few runs
/// side by side, each in order.
namespace NAddressOrder {

/// Digits of 11 bits: the counts of a pass stay in the first-level cache.
inline constexpr unsigned DIGIT_BITS = 11;
inline constexpr std::size_t DIGITS = std::size_t{1} << DIGIT_BITS;
inline constexpr unsigned PASSES = 2;
/// Within a cache line the order does not matter.
inline constexpr unsigned LINE_BITS = 6;

/// For each pass, the count of objects with each digit, and then where the first of them goes.
struct SCounts {
  std::size_t places[PASSES][DIGITS];
};

/// The digit of pass `nPass` of the line that `nAddress` lies on.
constexpr std::size_t Digit(std::uintptr_t nAddress, unsigned nPass) noexcept {
  return (nAddress >> (LINE_BITS + nPass * DIGIT_BITS)) & (DIGITS - 1);
}

/// Counts an object at `nAddress` in every pass.
inline void Count(SCounts &counts, std::uintptr_t nAddress) noexcept {
  for (unsigned nPass = 0; nPass < PASSES; ++nPass)
    ++counts.places[nPass][Digit(nAddress, nPass)];
}

/// Turns the counts of every object into the places where each digit's first one goes.
void PlaceFromCounts(SCounts &counts) noexcept;

/// Moves the `n` objects at `pFrom` to `pTo` in the order of their digit of pass `nPass`, which
/// `addressOf(object)` gives the address of, keeping their order among equals; consumes that
/// pass's places.
template <class TObject, class TAddressOf>
void Scatter(SCounts &counts, unsigned nPass, TObject *pFrom, std::size_t n, TObject *pTo,
             TAddressOf &&addressOf) noexcept {
  std::size_t *pPlaces = counts.places[nPass];
  for (std::size_t i = 0; i < n; ++i) {
    TObject &object = pFrom[i];
    new (pTo + pPlaces[Digit(addressOf(object), nPass)]++) TObject(std::move(object));
  }
}

} // namespace NAddressOrder
