//===- tools/probe/Unix/ThreadStarts.cpp - Which library started each thread -----===//
#include "tools/probe/Unix/ThreadStarts.h"

#include <mutex>
#include <unordered_map>

namespace NProbe {

namespace {

std::mutex g_mutex;

// Built on first use, so a thread noted during static initialization finds the map ready; callers
// hold g_mutex.
std::unordered_map<std::uint64_t, std::string> &Starters() {
  static std::unordered_map<std::uint64_t, std::string> s_starters;
  return s_starters;
}

} // namespace

void NoteThreadStarter(std::uint64_t nId, const std::string &library) {
  const std::lock_guard lock(g_mutex);
  // Entries are never erased and Linux reuses thread ids, so assignment must replace an ended
  // thread's library.
  Starters()[nId] = library;
}

std::string ThreadStarter(std::uint64_t nId) {
  const std::lock_guard lock(g_mutex);
  const auto pFound = Starters().find(nId);
  // Copied while the lock is held.
  return pFound != Starters().end() ? pFound->second : std::string();
}

} // namespace NProbe
