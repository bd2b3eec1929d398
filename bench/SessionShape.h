//===- bench/SessionShape.h - What the editor session's provider records -*- C++ -*-===//
#pragma once

#include "host/nstl/String.h"

#include <charconv>
#include <cstddef>
#include <cstdint>

namespace NSession {

/// Types the provider records while it loads, and the keys they go under.
inline constexpr std::size_t TYPES = 2000;
inline constexpr std::size_t KEYS = 40;

/// The key of the provider's type `nType`: spread over the keys in a fixed pseudo-random order,
/// as the types of one key come from the provider's files here and there.
constexpr std::size_t KeyOf(std::size_t nType) noexcept {
  return nType < KEYS ? nType : static_cast<std::uint32_t>(nType * 2654435761u) % KEYS;
}

/// "Key<k>" or "CSessionType_<n>_Name": the text `szStem` and `n`, with `szTail` after it.
inline nstl::basic_string<char> Text(const char *szStem, std::size_t n, const char *szTail) {
  char buffer[64];
  char *p = buffer;
  for (; *szStem != '\0'; ++szStem)
    *p++ = *szStem;
  p = std::to_chars(p, buffer + 40, n).ptr;
  for (; *szTail != '\0'; ++szTail)
    *p++ = *szTail;
  return {buffer, static_cast<std::size_t>(p - buffer)};
}

inline nstl::basic_string<char> Key(std::size_t nKey) {
  return Text("Key", nKey, "");
}
inline nstl::basic_string<char> TypeName(std::size_t nType) {
  return Text("CSessionType_", nType, "_Name");
}

} // namespace NSession
