//===- registrator/KeyHash.h - How the store hashes its keys ------------*- C++ -*-===//
//
// Keys are short and come from code linked against the library, not from outside input: eight
// bytes at a time, mixed by one multiplication, is quick and spreads them well, and needs no call
// into the runtime. Everything here is inlined into every recording and every walk: the calls
// would cost as much as the work.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "host/Compiler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace NKeyHash {

/// Bytes of a key that its slot holds.
inline constexpr std::size_t PREFIX_BYTES = sizeof(std::uint64_t);

/// The `nBytes` (at most eight) bytes at `p` as a little-endian word, zero-padded.
inline std::uint64_t Load(const char *p, std::size_t nBytes) noexcept {
  std::uint64_t nWord = 0;
  std::memcpy(&nWord, p, nBytes);
  return nWord;
}

/// Up to eight bytes as the zero-padded word a copy of them would make, without a copy of
/// variable length: two overlapping reads of four bytes, or the first, middle and last byte, each
/// put in its place.
EDITOR_FORCE_INLINE std::uint64_t ShortWord(const char *p, std::size_t n) noexcept {
  if (n >= PREFIX_BYTES)
    return Load(p, 8);
  if (n >= 4)
    return Load(p, 4) | Load(p + n - 4, 4) << 8 * (n - 4);
  if (n == 0)
    return 0;
  return Load(p, 1) | Load(p + n / 2, 1) << 8 * (n / 2) | Load(p + n - 1, 1) << 8 * (n - 1);
}

/// One multiplication by an odd constant of 64 bits that looks random, its product's halves
/// folded: each bit of the result depends on every bit of the input.
EDITOR_FORCE_INLINE std::uint64_t Mix(std::uint64_t n) noexcept {
  return EditorMultiplyFolded(n, 0x9e3779b97f4a7c15ULL);
}

/// The store's hash, as a type for the key table (CBasicKeyTable), which tests also build with
/// others.
struct SHash {
  /// The hash of the key whose first bytes are `nPrefix`, of `nLength` bytes of which those
  /// beyond the prefix are at `pRest`.
  EDITOR_FORCE_INLINE static std::uint64_t Hash(std::uint64_t nPrefix, std::size_t nLength,
                                                const char *pRest) noexcept {
    std::uint64_t nHash = Mix(0xc4ceb9fe1a85ec53ULL ^ nLength ^ nPrefix);
    if (nLength > PREFIX_BYTES) {
      std::size_t n = nLength - PREFIX_BYTES;
      for (; n > PREFIX_BYTES; pRest += 8, n -= 8)
        nHash = Mix(nHash ^ Load(pRest, 8));
      nHash = Mix(nHash ^ ShortWord(pRest, n));
    }
    return nHash;
  }
};

/// The hash's top bits, which do not place the key: a slot's first test.
constexpr std::uint16_t Tag(std::uint64_t nHash) noexcept {
  return static_cast<std::uint16_t>(nHash >> 48);
}

} // namespace NKeyHash
