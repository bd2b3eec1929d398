//===- tools/probe/Unix/ThreadList.cpp - The threads of the probe's own process --===//
#include "tools/probe/ThreadList.h"

#include "tools/probe/Unix/ProcStat.h"
#include "tools/probe/Unix/ThreadStarts.h"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

namespace NProbe {

namespace {

pid_t g_nParkingThread = 0; // The thread whose faults still end the process.

void ParkOrEnd(int nSignal) {
  if (::gettid() != g_nParkingThread)
    for (;;)
      ::pause();
  // The fault comes again on return, and ends the process as it would have.
  ::signal(nSignal, SIG_DFL);
}

} // namespace

void ParkFaultingThreads() {
  g_nParkingThread = ::gettid();
  for (int nSignal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
    ::signal(nSignal, &ParkOrEnd);
}

std::vector<SThread> RunningThreads() {
  std::vector<SThread> threads;
  const auto nSelf = static_cast<std::uint64_t>(::gettid());
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const std::string name = entry.path().filename();
    std::uint64_t nId = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), nId).ec != std::errc() ||
        nId == nSelf)
      continue;
    // A thread that has ended lingers a moment as a zombie, or is gone already.
    const std::optional<SProcStat> stat = ReadProcStat(entry.path() / "stat");
    if (stat && stat->bRunning)
      threads.push_back({nId, ThreadStarter(nId)});
  }
  return threads;
}

} // namespace NProbe
