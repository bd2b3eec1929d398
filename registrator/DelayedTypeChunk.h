//===- registrator/DelayedTypeChunk.h - Runs of recorded types ----------*- C++ -*-===//
#pragma once

#include "host/ObjectBase.h"
#include "host/nstl/String.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

/// One recorded type: the registrator's own copy of the name, and the factory as given.
struct DelayedTypeEntry {
  nstl::basic_string<char> typeName;
  ObjectFactory factory;
};

/// A run of consecutive entries of one key's list, followed in memory by room for its entries
/// and, in the first chunk of a list under a long key, by the key's bytes beyond the slot's copy
/// (their count, then the bytes).
///
/// A list is its chunks linked head to tail; each chunk after the first has room for more
/// entries than the one before, up to a bound, and every chunk but the last is full. Entries
/// never move and are never removed while the chunk lives, so references to them stay valid.
struct SDelayedTypeChunk {
  SDelayedTypeChunk *pNext; // The following chunk of the same list; null at the tail.
  // Entries made, from the first on. In a list's last chunk, kept up to date by whoever owns the
  // list instead: a recording then writes the entry and not this line too.
  std::uint32_t nUsed;
  std::uint16_t nCapacity; // Entries the chunk has room for.
  bool bKeyFollows;        // Key bytes follow the entries.

  /// The bytes of a chunk with room for `nCapacity` entries, followed by `nKeyBytes` key bytes
  /// unless that is 0, rounded up to the entries' alignment, so that chunks can lie one after
  /// the other.
  static constexpr std::size_t Bytes(std::size_t nCapacity, std::size_t nKeyBytes) noexcept {
    const std::size_t nBytes = sizeof(SDelayedTypeChunk) + nCapacity * sizeof(DelayedTypeEntry) +
                               (nKeyBytes != 0 ? sizeof(std::size_t) + nKeyBytes : 0);
    return (nBytes + alignof(DelayedTypeEntry) - 1) / alignof(DelayedTypeEntry) *
           alignof(DelayedTypeEntry);
  }

  /// This chunk's size, as Bytes gives it.
  std::size_t Bytes() const noexcept { return Bytes(nCapacity, KeyByteCount()); }

  DelayedTypeEntry *Entries() noexcept { return reinterpret_cast<DelayedTypeEntry *>(this + 1); }
  const DelayedTypeEntry *Entries() const noexcept {
    return reinterpret_cast<const DelayedTypeEntry *>(this + 1);
  }

  /// The number of key bytes that follow the entries.
  std::size_t KeyByteCount() const noexcept {
    std::size_t nKeyBytes = 0;
    if (bKeyFollows)
      std::memcpy(&nKeyBytes, Entries() + nCapacity, sizeof nKeyBytes);
    return nKeyBytes;
  }
  /// The key bytes that follow the entries.
  const char *KeyBytes() const noexcept {
    return reinterpret_cast<const char *>(Entries() + nCapacity) + sizeof(std::size_t);
  }
  /// Stores `nKeyBytes` key bytes after the entries of a chunk made with room for them.
  void SetKeyBytes(const char *pKey, std::size_t nKeyBytes) noexcept;
};
static_assert(sizeof(SDelayedTypeChunk) % alignof(DelayedTypeEntry) == 0);
