//===- tools/probe/Unix/Descendants.cpp - The processes a child left behind -------===//
//
// The descendants are read from /proc: each process's parent, from its stat file. A process may
// fork while its parent is being ended, so the reading is done again until none is left.
//
//===----------------------------------------------------------------------------===//
#include "tools/probe/Unix/Descendants.h"

#include "tools/probe/Unix/ProcStat.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace NProbe {

namespace {

// Every process that this one may see, by id.
std::map<pid_t, SProcStat> ReadProcesses() {
  std::map<pid_t, SProcStat> processes;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string id = entry.path().filename();
    pid_t nPid = 0;
    if (std::from_chars(id.data(), id.data() + id.size(), nPid).ec != std::errc())
      continue;
    if (const std::optional<SProcStat> stat = ReadProcStat(entry.path() / "stat"))
      processes[nPid] = *stat;
  }
  return processes;
}

// The descendants of this process, generation by generation.
std::vector<std::pair<pid_t, SProcStat>> ReadDescendants() {
  const std::map<pid_t, SProcStat> processes = ReadProcesses();
  std::vector<std::pair<pid_t, SProcStat>> descendants;
  std::set<pid_t> parents = {::getpid()};
  for (bool bFound = true; bFound;) {
    bFound = false;
    for (const auto &[nPid, process] : processes)
      if (parents.contains(process.nParent) && parents.insert(nPid).second) {
        descendants.emplace_back(nPid, process);
        bFound = true;
      }
  }
  return descendants;
}

void ReapChildren() {
  int nStatus = 0;
  while (::waitpid(-1, &nStatus, WNOHANG) > 0) {
  }
}

// How often EndDescendants reads the processes again before it gives up on a process that
// keeps forking faster than it is ended.
constexpr int MAX_ROUNDS = 1000;

} // namespace

void CollectOrphans() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
    throw std::runtime_error(std::string("cannot collect the processes a library leaves: ") +
                             std::strerror(errno));
}

bool HasRunningDescendants(pid_t nSpared) {
  for (const auto &[nPid, process] : ReadDescendants())
    if (process.bRunning && nPid != nSpared)
      return true;
  return false;
}

std::vector<std::string> EndDescendants(pid_t nSpared) {
  std::vector<std::string> ended;
  std::set<pid_t> named;
  for (int nRound = 0; nRound < MAX_ROUNDS; ++nRound) {
    ReapChildren();
    bool bAnyLeft = false;
    for (const auto &[nPid, process] : ReadDescendants()) {
      if (nPid == nSpared)
        continue;
      bAnyLeft = true;
      if (process.bRunning && named.insert(nPid).second)
        ended.push_back(std::to_string(nPid) + " (" + process.name + ")");
      ::kill(nPid, SIGKILL);
    }
    if (!bAnyLeft)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ended;
}

} // namespace NProbe
