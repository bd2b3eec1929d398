//===- tests/cases/KeyCases.h - Pairs of keys that match or differ -------*- C++ -*-===//
#pragma once

#include "tools/probe/Escaping.h"

#include <array>
#include <ostream>
#include <string_view>

namespace NTestCases {

using namespace std::literals;

/// A key recorded, a key asked for, and whether they are one key: keys match by length and
/// bytes, so case and embedded NUL bytes matter.
struct SKeyPair {
  std::string_view recordedKey;
  std::string_view askedKey;
  bool bSameKey;

  friend void PrintTo(const SKeyPair &pair, std::ostream *pStream) {
    *pStream << NProbe::QuoteText(pair.recordedKey)
             << (pair.bSameKey ? " matches " : " differs from ")
             << NProbe::QuoteText(pair.askedKey);
  }
};

inline constexpr std::array KEY_PAIRS{
    SKeyPair{"Units", "Units", true}, SKeyPair{"Units", "units", false},
    SKeyPair{"Units", "UNITS", false}, SKeyPair{"Unit", "Units", false},
    SKeyPair{"Units", "Unit", false}, SKeyPair{"a\0b"sv, "a\0b"sv, true},
    SKeyPair{"a\0b"sv, "a\0c"sv, false}, SKeyPair{"a"sv, "a\0"sv, false},
    SKeyPair{""sv, "\0"sv, false}, SKeyPair{"\xff\xfe"sv, "\xff\xfe"sv, true},
    // Longer than the store's slots hold, by one byte and by more: the last byte matters too.
    SKeyPair{"Buildings", "Buildings", true}, SKeyPair{"Buildings", "Buildingz", false},
    SKeyPair{"Decorations/Trees", "Decorations/Trees", true},
    SKeyPair{"Decorations/Trees", "Decorations/Treez", false}};

} // namespace NTestCases
