//===- registrator/KeyTable.h - The registrator's map from keys to lists -*- C++ -*-===//
#pragma once

#include "registrator/DelayedTypeList.h"

#include <cstddef>
#include <string_view>

/// A hash map from keys (byte strings, compared by length and bytes) to lists of entries.
///
/// Open addressing with linear probing over a power-of-two table of slots, each holding a
/// key's hash and its node. A node holds the list and the map's own copy of the key, in one
/// block; nodes are made one by one and never move, so a list stays in place while the table
/// grows, and a walk survives recordings under new keys. Nothing is ever removed.
class CKeyTable {
public:
  /// Starts empty, with room for `nKeys` keys before the table first grows.
  explicit CKeyTable(std::size_t nKeys);
  ~CKeyTable();
  CKeyTable(const CKeyTable &) = delete;
  CKeyTable &operator=(const CKeyTable &) = delete;

  /// The hash that Find and Insert take.
  static std::size_t Hash(std::string_view key) noexcept;

  /// The list under `key` (whose hash is `nHash`), or null if there is none.
  CDelayedTypeList *Find(std::string_view key, std::size_t nHash) const noexcept;

  /// Adds `key`, which must be absent, with a new list to which `fill` gives its first entries
  /// before the key is visible. If `fill` or an allocation throws, the table is unchanged.
  template <class TFill> void Insert(std::string_view key, std::size_t nHash, TFill &&fill) {
    ReserveOneMore();
    SNode *pNode = NewNode(key);
    try {
      fill(pNode->list);
    } catch (...) {
      DeleteNode(pNode);
      throw;
    }
    Place(pNode, nHash);
  }

private:
  struct SNode {
    CDelayedTypeList list;
    std::size_t nKeyLength;

    // The key's bytes follow the node in the same block.
    char *KeyBytes() noexcept { return reinterpret_cast<char *>(this + 1); }
    std::string_view Key() noexcept { return {KeyBytes(), nKeyLength}; }
  };
  struct SSlot {
    std::size_t nHash;
    SNode *pNode; // Null in a free slot.
  };

  static SSlot *NewSlots(std::size_t nCapacity);
  /// The first free slot for `nHash` in the table `pSlots` of capacity `nMask` + 1; there is one.
  static SSlot &FreeSlot(SSlot *pSlots, std::size_t nMask, std::size_t nHash) noexcept;
  static SNode *NewNode(std::string_view key);
  static void DeleteNode(SNode *pNode) noexcept;
  /// Grows the table, if it must, so that one more key fits.
  void ReserveOneMore();
  /// Puts `pNode` into a free slot; there is one.
  void Place(SNode *pNode, std::size_t nHash) noexcept;

  std::size_t m_nMask; // The capacity, a power of two, less one.
  SSlot *m_pSlots;
  std::size_t m_nKeys = 0;
};
