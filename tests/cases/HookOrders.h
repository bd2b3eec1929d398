//===- tests/cases/HookOrders.h - Orders in which an editor drives the hooks -*- C++ -*-===//
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

namespace NTestCases {

/// One way for the editor to drive the hooks: the slot of each call in turn.
struct SHookOrder {
  const char *szName;
  std::vector<std::size_t> slots;

  friend void PrintTo(const SHookOrder &order, std::ostream *pStream) { *pStream << order.szName; }
};

inline std::vector<std::size_t> Repeated(std::size_t nSlot, std::size_t nTimes) {
  return std::vector<std::size_t>(nTimes, nSlot);
}

/// Slot order, reverse, an editor's lifecycle, shut-down first, and one hook many times.
inline std::vector<SHookOrder> HookOrders() {
  return {SHookOrder{"SlotOrder", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
          SHookOrder{"Reverse", {8, 7, 6, 5, 4, 3, 2, 1, 0}},
          SHookOrder{"EditorLifecycle", {0, 2, 4, 5, 8, 6, 7, 3, 1}},
          SHookOrder{"ShutdownFirst", {1, 3, 7, 1, 0}},
          SHookOrder{"StartupManyTimes", Repeated(0, 1000)},
          SHookOrder{"PostCreateMainFrameManyTimes", Repeated(8, 1000)}};
}

} // namespace NTestCases
