//===- tests/cases/HookOrders.h - Orders in which an editor drives the hooks -*- C++ -*-===//
#pragma once

#include "tools/loader/HookCalls.h"

#include <cstddef>
#include <numeric>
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

/// Slot order, reverse, an editor's lifecycle, its reverse (shut-down first), one hook called
/// again after shut-down, and the first and the last hook many times.
inline std::vector<SHookOrder> HookOrders() {
  std::vector<std::size_t> slots(NModuleLoader::HOOK_COUNT);
  std::iota(slots.begin(), slots.end(), std::size_t{0});
  const std::vector<std::size_t> lifecycle(NModuleLoader::LIFECYCLE_SLOTS.begin(),
                                           NModuleLoader::LIFECYCLE_SLOTS.end());
  const std::size_t nStartup = lifecycle.front();
  const std::size_t nShutdown = lifecycle.back();
  return {SHookOrder{"SlotOrder", slots},
          SHookOrder{"Reverse", {slots.rbegin(), slots.rend()}},
          SHookOrder{"EditorLifecycle", lifecycle},
          SHookOrder{"ShutdownFirst", {lifecycle.rbegin(), lifecycle.rend()}},
          SHookOrder{"StartupAfterShutdown", {nShutdown, nStartup, nShutdown, nStartup}},
          SHookOrder{"StartupManyTimes", Repeated(nStartup, 1000)},
          SHookOrder{"LastSlotManyTimes", Repeated(slots.back(), 1000)}};
}

} // namespace NTestCases
