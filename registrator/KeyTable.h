//===- registrator/KeyTable.h - The registrator's map from keys to lists -*- C++ -*-===//
#pragma once

#include "registrator/BlockPool.h"
#include "registrator/DelayedTypeChunk.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

/// A hash map from keys (byte strings, compared by length and bytes) to lists of entries.
///
/// Open addressing with linear probing over a power-of-two table of slots. A slot holds what a
/// recording needs: part of the key's hash, its length and first bytes (the whole of a short
/// key), and the first and last chunk of its list; so a recording under a short key reads the
/// slot and the tail chunk only. The chunks, with the bytes of long keys, come from a block
/// pool: they never move, so a list stays in place while the table grows, and a walk survives
/// recordings under new keys. Nothing is ever removed.
class CKeyTable {
public:
  /// Starts empty, with no table until the first key; that table holds `nKeys` keys before it
  /// first grows.
  explicit constexpr CKeyTable(std::size_t nKeys) noexcept : m_nFirstKeys(nKeys) {}
  /// Frees every entry and chunk, in the order they were made, and the table.
  ~CKeyTable();
  CKeyTable(const CKeyTable &) = delete;
  CKeyTable &operator=(const CKeyTable &) = delete;

  /// The first chunk of the list under `key`, or null if there is none.
  const SDelayedTypeChunk *Find(std::string_view key) const noexcept;

  /// Appends an entry with a copy of `typeName` and `factory` to the list under `key`, adding
  /// the key first if it is new. If an allocation throws, the map holds what it held before.
  void Append(std::string_view key, const nstl::basic_string<char> &typeName,
              ObjectFactory factory);

private:
  struct SSlot {
    SDelayedTypeChunk *pHead; // Null in a free slot.
    SDelayedTypeChunk *pTail;
    std::uint32_t nHash;   // The hash's low half: the slot's place, and a first test.
    std::uint32_t nLength; // The key's length, or UINT32_MAX for any longer key.
    std::uint64_t nPrefix; // The key's first bytes, zero-padded.
  };
  /// What a key is looked up by.
  struct SProbe {
    std::uint32_t nHash;
    std::uint32_t nLength;
    std::uint64_t nPrefix;
  };

  static SProbe MakeProbe(std::string_view key) noexcept;
  /// The slot holding `key`, or the free slot where it would go.
  SSlot &Lookup(std::string_view key, const SProbe &probe) const noexcept;
  /// Adds `key`, which is absent, with an empty first chunk, and returns its slot.
  SSlot &AddKey(std::string_view key, const SProbe &probe);
  /// Grows the table, if it must, so that one more key fits.
  void ReserveOneMore();
  /// Frees the table, unless it is the one of no keys.
  void FreeSlots() noexcept;
  SDelayedTypeChunk *NewChunk(std::size_t nCapacity, std::size_t nKeyBytes);

  // Until the first key, a table of one free slot that is never written: lookups need no test.
  static inline SSlot s_noKeys[1] = {};

  std::size_t m_nFirstKeys;
  std::size_t m_nMask = 0; // The capacity, a power of two, less one.
  SSlot *m_pSlots = s_noKeys;
  std::size_t m_nKeys = 0;
  CBlockPool m_pool;
};
