//===- tools/probe/ThreadList.h - The threads of the probe's own process -*- C++ -*-===//
//
// The platform's part of the threads check: Unix/ThreadList.cpp reads /proc/self/task and the
// starts that the probe saw, Windows/ThreadList.cpp a snapshot of the system's threads and their
// start addresses; the build picks one.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace NProbe {

/// A thread of this process.
struct SThread {
  std::uint64_t nId; ///< The system's id of the thread.
  /// The path of the library whose code started it, if the platform can tell; else empty.
  std::string starter;
};

/// The threads of this process that are running, other than the calling one, in no particular
/// order: a thread that has ended, or is ending, is not among them. Each names the library that
/// started it, where the platform can tell: only while that library is loaded.
std::vector<SThread> RunningThreads();

/// From now on, a thread other than the calling one that faults (an access to memory it may not
/// touch, an illegal instruction) is stopped where it is, as a thread still running, instead of
/// ending the process; the calling thread's faults end it as before. Once a library is unloaded,
/// its threads fault on its unmapped code: so they are counted, whatever the timing.
void ParkFaultingThreads();

/// The ids of RunningThreads(), sorted.
inline std::vector<std::uint64_t> RunningThreadIds() {
  std::vector<std::uint64_t> ids;
  for (const SThread &thread : RunningThreads())
    ids.push_back(thread.nId);
  std::sort(ids.begin(), ids.end());
  return ids;
}

/// The threads of `threads` whose ids are not in `ids`, which is sorted.
inline std::vector<SThread> ThreadsOutside(const std::vector<SThread> &threads,
                                           const std::vector<std::uint64_t> &ids) {
  std::vector<SThread> outside;
  for (const SThread &thread : threads)
    if (!std::binary_search(ids.begin(), ids.end(), thread.nId))
      outside.push_back(thread);
  return outside;
}

} // namespace NProbe
